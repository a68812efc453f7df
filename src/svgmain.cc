// mervik-svg's driver: mervik's own run, from the same input rules to the
// same messages and statuses, with the SVG pen in place of the EPS writer
// and the text alternative of the drawing as the document's description.
#include "describe.h"
#include "draw.h"
#include "driver.h"
#include "lexer.h"
#include "svg.h"

namespace {
const action* stoppedat;                    // where the drawing stops, if it does
std::vector<const object*> objectsinorder;  // named by the title and the description
}  // namespace

int main(int argc, char** argv) {
  inputhook = svginput;
  if (const int status = readdiagram(argc, argv)) return status;
  const pagebox box = measurepage();
  stoppedat = box.stopped ? box.stoppedat : nullptr;
  objectsinorder = lefttoright(*diagram);
  svgtexts([](textsink& out) { describetitleinto(out, objectsinorder); },
           [](textsink& out) { describeinto(out, *diagram, objectsinorder, stoppedat); });
  drawwith<svg>(box);
  svgclose();
  return 0;
}
