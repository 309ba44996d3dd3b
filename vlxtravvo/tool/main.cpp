// Entry point of the table exchange tool.
#include <cstdio>

int main()
{
    std::puts("vlxtravvo");
    return 0;
}
