// The run that mervik and mervik-svg share up to the drawing: the input
// chosen from the command line, the description parsed, every name checked
// for a declaration, and each object given its first lifeline state.
#pragma once

/// Reads the description from the file named by `argv[1]`, or from standard
/// input when `argc` is 1 (arguments after the first are ignored), into the
/// model, ready to draw.  Returns 0 then, and otherwise the status the run
/// ends with, its messages written: 2 when the file cannot be opened, 1 when
/// the parse fails or a name was never declared.  The scanner's and the
/// parser's own errors end the process where they are found.
int readdiagram(int argc, char** argv);
