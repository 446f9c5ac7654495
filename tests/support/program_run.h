#pragma once

// A host program run by the tests as a user runs it from a shell.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/wait.h>

#include "framework/temp_folder.h"

struct ProgramRun {
    int status = -1;  // the exit status
    std::string err;  // what went to stderr
};

// Runs program with the arguments (already quoted for the shell), stdout
// thrown away and stderr kept in a file of the folder.
inline ProgramRun RunProgram(const std::string& program, const CTestFolder& folder, const std::string& arguments) {
    const std::string errPath = folder.Child("stderr.txt");
    const std::string command = program + " " + arguments + " >/dev/null 2>'" + errPath + "'";
    ProgramRun run;
    const int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream in(errPath);
    std::stringstream text;
    text << in.rdbuf();
    run.err = text.str();
    std::remove(errPath.c_str());
    return run;
}
