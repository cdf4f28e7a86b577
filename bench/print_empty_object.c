/* Reference for start-up cost: a static C program that prints "{}". */
#include <stdio.h>

int main(void) {
  fputs("{}\n", stdout);
  return 0;
}
