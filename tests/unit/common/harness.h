// In-process harness: loads a script text as a script file is loaded, runs it to its
// end and leaves the interpreter's state for the test to inspect.
#pragma once

#include <string>

namespace zor::test {

struct RunResult {
    int status = -1;
    std::string error;  // the error message buffer at the end of the run
};

// Runs text (in script-file form: comments, tag-name upper-casing and INCLUDE apply).
RunResult run_script(const std::string& text);

// Values of global variables after a run.
int int_var(const std::string& name);
double float_var(const std::string& name);
std::string string_var(const std::string& name);
bool string_has_text(const std::string& name);
double matrix_elem(const std::string& name, int index);

// A fresh temporary directory, removed by the destructor; the current directory is
// moved into it while the object lives when enter is true.
class TempDir {
public:
    explicit TempDir(bool enter = false);
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const std::string& content) const;
    std::string read(const std::string& name) const;

private:
    std::string path_;
    std::string old_cwd_;
};

}  // namespace zor::test
