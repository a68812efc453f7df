// The language server: JSON-RPC 2.0 messages with Content-Length framing, as
// the Language Server Protocol 3.17 has them, over two streams.  Every
// answer comes from the check's findings and the outline of the one scanner
// and parser; nothing but protocol is written to `out`.
#pragma once

#include <cstdio>

/// Serves one client reading `in` and writing `out` until it sends "exit" or
/// closes `in`; returns the status to end with: 0 after an orderly shutdown,
/// 1 otherwise.
int serve(std::FILE* in, std::FILE* out);
