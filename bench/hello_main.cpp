// The floor for start-up comparisons: a C++ program that only prints a line.
#include <iostream>

int main() { std::cout << "tarnwick.lumivane.lvctl v5.10.0\n"; }
