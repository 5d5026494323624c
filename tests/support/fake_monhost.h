#ifndef ZUVO_TESTS_SUPPORT_FAKE_MONHOST_H
#define ZUVO_TESTS_SUPPORT_FAKE_MONHOST_H

// The monitor's host files in memory (fake_monhost): the current folder, and the system-file
// path, which is searched when a command file is not in the folder. Only names without a "/"
// can be created: the fake has no other folders.

#include <map>
#include <string>

extern std::map<std::string, std::string> fake_monhost_files;
extern std::map<std::string, std::string> fake_monhost_sysfiles;

#endif
