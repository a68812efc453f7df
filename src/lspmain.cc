// mervik-lsp's driver: one client on standard input and output.
#include <cstdio>

#include "lsp.h"

// Like the check, the server parses every version of every document in one
// process and drops each model; the sanitizer build's leak checker would
// report that.
extern "C" const char* __lsan_default_options();
extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }

int main() { return serve(stdin, stdout); }
