/* Formatted output of 20000 quarters from 1. */
#include <stdio.h>

int main(void) {
    for (int i = 4; i <= 20003; i++) printf("%8.2f\n", i / 4.0);
    return 0;
}
