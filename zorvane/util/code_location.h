// Where in the door's code something happened: the file and line of the caller, taken as a
// default argument (the compilers' builtins, which every supported compiler has).
#pragma once

namespace zorvane {

struct CodeLocation {
    const char* file = "";
    unsigned line = 0;

    static constexpr CodeLocation current(const char* file = __builtin_FILE(),
                                          unsigned line = __builtin_LINE()) {
        return CodeLocation{file, line};
    }
    const char* file_name() const { return file; }
    unsigned line_number() const { return line; }
};

}  // namespace zorvane
