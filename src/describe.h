// The text alternative of a drawing: what a reader who cannot see it needs
// to know, in plain words, made from the parsed model alone.  mervik-check
// writes it (--describe) and mervik-svg puts it into its <desc>, so that a
// figure's alt text and the picture's own description never differ.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model.h"
#include "textsink.h"

/// The description of the drawing of `d`, whose names are all declared:
/// the objects from left to right, then every call, return, creation and
/// deletion in the order drawn, each call's own steps inside it, then the
/// free texts.  A small drawing is one paragraph; a larger one a list,
/// indented by nesting.  When the drawing stops at the call `stoppedat`
/// (as mervik does with status 3), the steps end there and say so.  Ends
/// with a line feed.
std::string describe(const diagraminfo& d, const action* stoppedat);

/// The objects of `d` from left to right, those at one x in the order
/// declared: the order the title and the description name them in.
std::vector<const object*> lefttoright(const diagraminfo& d);

/// `describe`, made into `out`, with the objects of `d` in the order
/// `lefttoright` gives.
void describeinto(textsink& out, const diagraminfo& d, const std::vector<const object*>& objs,
                  const action* stoppedat);
/// A title for the drawing of the objects `objs`, in the order of
/// `lefttoright`, made into `out`: their labels one after the other.
void describetitleinto(textsink& out, const std::vector<const object*>& objs);

/// mervik-check --describe: reads the description from `path`, or standard
/// input when null, and writes its text alternative to standard output and
/// the check's findings, when it has an error, to standard error.  Returns
/// the check's status: 0, 1 (no text unless only the drawing stops), 2.
int describemain(const char* path);
