#include <cstdio>

int main(int argc, char** argv) {
  std::puts("Chess Dravik clean up utility");
  return 0;
}
