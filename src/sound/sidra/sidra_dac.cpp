#include "sound/sidra/sidra_dac.h"

#include <limits>

namespace Sidra {

void build_dac_table(unsigned short *table, int bits, double ratio_2R_R, bool terminated)
{
    // A missing termination resistor is an infinite resistance at the bottom of the ladder.
    const double inf = std::numeric_limits<double>::infinity();
    const double r2 = ratio_2R_R;
    double vbit[32];

    for (int k = 0; k < bits; k++) {
        double vn = 1.0;
        double rn = terminated ? r2 : inf;
        // Resistance of the ladder tail below bit k.
        for (int b = 0; b < k; b++) {
            rn = (rn == inf) ? 1.0 + r2 : 1.0 + r2 * rn / (r2 + rn);
        }
        // Thevenin equivalent of bit k's source beside that tail.
        if (rn == inf) {
            rn = r2;
        } else {
            rn = r2 * rn / (r2 + rn);
            vn = vn * rn / r2;
        }
        // Carried up through the higher rungs to the output.
        for (int b = k + 1; b < bits; b++) {
            rn += 1.0;
            double i = vn / rn;
            rn = r2 * rn / (r2 + rn);
            vn = rn * i;
        }
        vbit[k] = vn;
    }

    const unsigned n = 1u << bits;
    for (unsigned i = 0; i < n; i++) {
        double vo = 0.0;
        for (int k = 0; k < bits; k++) {
            if (i & (1u << k)) {
                vo += vbit[k];
            }
        }
        table[i] = (unsigned short)(unsigned)(vo * (double)(n - 1) + 0.5);
    }
}

}  // namespace Sidra
