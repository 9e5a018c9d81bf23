// Control flow: labels and their prescan, conditions and the block gate, jumps, calls
// and procedures; loops sit on top of these.
#pragma once

#include <string>

#include "core/commands.h"
#include "core/state.h"

namespace zor::core {

// Collects labels and procedures of the current source; requires an EXIT tag.
void label_prescan();
// Index of a label (procedure names are upper-cased first), or -1.
int find_label(const std::string& name, bool procedure);
// Position of a label; reports "LABEL %s does not exist".
int label_position(const std::string& name);

// Appends an item to the condition list (0 false, 1 true, 2 NOT, 3 AND, 4 OR).
void add_condition(int value);
// Appends the result of an IF-type test.
void add_test(bool holds);
void reset_conditions();

// Decides a block at the read position ({ [ ( !) and ends with the tag reader.
void block_gate();
// Called by the tag reader at each '}' after the brace depth was lowered: runs the
// loop continuation when the brace closes the innermost loop's body. Returns true
// when it moved the read position.
bool loop_brace_closed();

// A later pass of the FOR tag being run, from its remembered third parameter, with the
// read position after the tag's last parameter at end. False when the FOR handler
// must run it (the first pass, '$' texts).
bool for_next_pass(const ParamEntry& next, int end);

// The kind a procedure parameter's type word declares; reports an unknown type.
int kind_of_type(const std::string& type);

// Calls the procedure named by the current command, if there is one.
bool call_procedure_by_name();

// The procedure call of a tag whose arguments were remembered (a CallSite) and whose
// PROC declares INT and FLOAT parameters only, made directly: the call, the PROC tag's
// declarations and bindings, with the state the text path has after them. Returns 0,
// having changed nothing, when the call is not of that form (execute() runs the tag);
// 1 when the read position is after the parameter list; 2 when the body's first tag
// has also been read, as the statement advance reads it, ready for execute().
int enter_remembered_call(TagEntry& call);

extern const CommandTable kFlowCommands;
extern const CommandTable kLoopCommands;

}  // namespace zor::core
