// Reference for start-up cost: a C++ program that prints "{}", linked as
// C++ programs usually are, with the shared libstdc++.
#include <iostream>

int main() {
  std::cout << "{}\n";
  return 0;
}
