// What mervik's fatal errors mean for the author: the tokens that could
// stand at a parse error, the declared name an undeclared one most likely
// means, where the drawing stops, and the notes that point back to where
// the mistake was made.
#pragma once

#include "checktrace.h"

/// Every undeclared name, at its first mention; false when there is none.
bool undeclared();
/// The drawing stops at the call of `stopped`.
void statechange(const action* stopped);
/// One of mervik's fatal errors of scanning and parsing, where it arose.
void explain(const failure& f);
