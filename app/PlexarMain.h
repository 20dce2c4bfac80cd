#pragma once

// The program's main, shared by the program and its test build that holds
// a run at a file call: the services, the command-line movie, the run, and
// the process's end with the run's status.
[[noreturn]] void RunPlexarAndExit(int argc, char** argv);
