#pragma once
// Starting programs from a command line, and handing a document or address to the desktop's
// opener. Programs are always started directly with their arguments (HostSources().StartProgram),
// never through a shell, so nothing in a command line is interpreted beyond its splitting.
#include <cstdint>
#include <string>
#include <vector>

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;

// Splits a command line the way programs of the other platform split theirs: blanks and tabs
// separate arguments; double quotes group (inside quotes, "" is one literal quote); before a
// double quote, 2n backslashes give n backslashes and the quote groups, 2n+1 give n
// backslashes and a literal quote; other backslashes are literal. The program name (the first
// argument) ends at the next blank, or at the closing quote when it starts with one, and keeps
// its backslashes as they are.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);
// The inverse: quotes the arguments that need it, so that SplitCommandLine gives them back.
std::string JoinCommandLine(const std::vector<std::string>& arguments);

// Starts the program of the command line with its arguments and does not wait for it.
// Returns 33 when it started; otherwise a value below 32: 2 when the program is not found
// (also for an empty command line), 3 when a folder of its path is missing, 5 when it may not
// be run, 11 when it is no program, 0 when the system is out of resources.
uint32_t WinExec(const std::string& commandLine, int showCommand);

// Opens a document or address (for example "mailto:someone@example.org") with the desktop's
// opener, xdg-open, with the default verb (a null or "open" operation). Returns 42 when the
// opener started, otherwise an error value below 32 as for WinExec (31 for another verb).
// The window, folder and show command are not used.
uintptr_t ShellExecuteA(void* window, const char* operation, const char* file,
                        const char* parameters, const char* directory, int showCommand);

// The host's program starter: runs argv[0] (looked up on the search path) as a process of its
// own session that is not our child, so it never has to be waited for. Returns 0 when the
// program runs, otherwise the error number of the failed start.
int SpawnProgram(const std::vector<std::string>& argv);
