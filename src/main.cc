// The driver: reads one description, checks that every object it names was
// declared, gives each object its first lifeline state and draws the page.
#include "draw.h"
#include "driver.h"
#include "eps.h"
#include "rows.h"

int main(int argc, char** argv) {
  if (const int status = readdiagram(argc, argv)) return status;
  drawwith<rowpen>(measurepage());  // the EPS document, its passing lifelines from templates
  outclose();
  return 0;
}
