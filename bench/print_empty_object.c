/* Reference for start-up cost: a C program that prints "{}", linked with
 * the libraries zelkon loads at start. */
#include <stdio.h>

int main(void) {
  fputs("{}\n", stdout);
  return 0;
}
