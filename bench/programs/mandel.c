/* Mandelbrot iteration counts on a 240 x 160 grid, at most 200 steps. */
#include <stdio.h>

/* Exercises double arithmetic with an inner loop whose length depends on the data, and prints the
   summed step counts. */
int main(void) {
    int total = 0;
    for (int py = 0; py <= 159; py++)
        for (int px = 0; px <= 239; px++) {
            double cr = px / 80.0 - 2, ci = py / 80.0 - 1, zr = 0, zi = 0;
            int n = 0;
            while (n < 200 && zr * zr + zi * zi < 4) {
                /* The new real part waits in t because zi still needs the old zr. */
                double t = zr * zr - zi * zi + cr;
                zi = 2 * zr * zi + ci;
                zr = t;
                n++;
            }
            total += n;
        }
    printf("%d\n", total);
    return 0;
}
