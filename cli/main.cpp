// brindlemox-cli: work in progress.
#include <cstdio>
int main() { std::puts("brindlemox-cli 1.00"); return 0; }
