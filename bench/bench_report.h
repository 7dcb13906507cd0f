#pragma once

#include <cstdio>
#include <string>

// How a figure must compare with its bound.
enum class Target { below, atMost, atLeast };

// Prints one figure with its target on a line of its own, which scripts/bench.sh gathers into
// one table: "RESULT<tab>figure<tab>value<tab>target<tab>met|NOT MET". Gives whether it is met.
inline bool reportFigure(const std::string &figure, double value, const std::string &unit,
                         Target target, double bound)
{
    const bool met = target == Target::below ? value < bound
        : target == Target::atMost           ? value <= bound
                                             : value >= bound;
    const char *sign = target == Target::below ? "<" : target == Target::atMost ? "<=" : ">=";
    std::printf("RESULT\t%s\t%.2f %s\t%s %g %s\t%s\n", figure.c_str(), value, unit.c_str(), sign,
                bound, unit.c_str(), met ? "met" : "NOT MET");
    return met;
}
