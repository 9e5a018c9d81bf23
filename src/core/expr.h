// The expression evaluator. It works on text: matrix elements and variables are
// replaced by their values, then each operation is rewritten as its result printed
// with six decimals. The rounding, precedence and sign rules that follow from this
// rewriting are part of the language.
#pragma once

#include <string>

#include "core/state.h"

namespace zor::core {

// The value of an expression.
double evaluate(const std::string& text);
// The same by the full text rewriting, without the compiled fast path.
double evaluate_by_rewriting(const std::string& text);
// The compiled fast path alone: false when the text needs the full rewriting.
bool evaluate_compiled(const std::string& text, double& result);

// The compiled form of an expression kept by its user (a decoded statement, a loop):
// compile once, then run; a run that returns false needs evaluate() instead.
void compile_expression(const std::string& text, CompiledExpr& out);
bool run_compiled_expression(CompiledExpr& c, double& result);

// A result target "name[index]" compiled once; running it gives the element, or false
// when resolve_result_variable() must decide.
void compile_element_target(const std::string& text, ElementTarget& t);
bool run_element_target(ElementTarget& t, ResultDesc& d);

// Splits `name[expr]` into the root name and the integer size (MATRIX declarations).
void matrix_size(const std::string& text, std::string& name, int& size);

// The value of an INT or FLOAT variable, or of a MATRIX element when has_index.
double value_of(const std::string& name, bool has_index, int index);

// One operation of the rewriting, exposed for the loop and condition code and tests.
std::string evaluate_flat(const std::string& text);

}  // namespace zor::core
