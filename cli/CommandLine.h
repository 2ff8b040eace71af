// cvcmd: applies one favourite rule file to the files named on the command line.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdio>
#include <vector>

// Exit codes of a run.
enum CvcmdExit { kExitOk = 0, kExitFailures = 1, kExitUsage = 2 };

// Runs the whole program on the arguments (the program's name first) and returns the exit code.
int RunCommandLine(int argc, char** argv);
int RunCommandLine(const QStringList& args, FILE* out, FILE* err);

// Appends every file that one piece of the file option names to `files`; with `noLink`, for each
// one whether the folder listing found it to be no symbolic link (false for a file named as it is).
void ExpandFileSpec(const QString& piece, QStringList& files, std::vector<bool>* noLink = nullptr);

// Loads the rule lines of a rule file; false when it cannot be opened or read whole, with a reason.
bool LoadRuleFile(const QString& path, QStringList& rules, QString* reason = nullptr);
