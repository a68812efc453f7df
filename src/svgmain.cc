// mervik-svg's driver: mervik's own run, from the same input rules to the
// same messages and statuses, with the SVG pen in place of the EPS writer
// and the text alternative of the drawing as the document's description.
#include "describe.h"
#include "draw.h"
#include "driver.h"
#include "svg.h"

int main(int argc, char** argv) {
  if (const int status = readdiagram(argc, argv)) return status;
  const pagebox box = measurepage();
  svgtexts(describetitle(*diagram), describe(*diagram, box.stopped ? box.stoppedat : nullptr));
  drawwith<svg>(box);
  svgclose();
  return 0;
}
