#include "support/edge_closure.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

// The distance of q from the line through o along the unit vector u.
double offLine(P q, P o, P u) {
    const P oq = sub(q, o);
    return len(sub(oq, mul(dotP(oq, u), u)));
}

}  // namespace

std::string uncoveredEdge(const std::vector<std::vector<P>>& polygons, double tolerance) {
    // The written points are exact to six decimals: coverage meets end to end within that.
    constexpr double kJoint = 1e-5;
    // Every edge with its box, by the box's low x: a large brush has thousands.
    struct Edge {
        P from, to, lo, hi;
        std::size_t polygon;
    };
    std::vector<Edge> edges;
    for (std::size_t j = 0; j < polygons.size(); ++j)
        for (std::size_t m = 0; m < polygons[j].size(); ++m) {
            const P c = polygons[j][m], d = polygons[j][(m + 1) % polygons[j].size()];
            Edge e{c, d, {}, {}, j};
            for (int k = 0; k < 3; ++k) e.lo[k] = std::min(c[k], d[k]) - tolerance, e.hi[k] = std::max(c[k], d[k]) + tolerance;
            edges.push_back(e);
        }
    std::sort(edges.begin(), edges.end(), [](const Edge& x, const Edge& y) { return x.lo[0] < y.lo[0]; });
    std::vector<std::pair<double, double>> cover;
    for (std::size_t i = 0; i < polygons.size(); ++i) {
        const std::vector<P>& p = polygons[i];
        for (std::size_t k = 0; k < p.size(); ++k) {
            const P a = p[k], b = p[(k + 1) % p.size()];
            const double length = len(sub(b, a));
            if (!(length > 0)) continue;  // a repeated point: no edge
            const P u = mul(1 / length, sub(b, a));
            P lo, hi;
            for (int n = 0; n < 3; ++n) lo[n] = std::min(a[n], b[n]), hi[n] = std::max(a[n], b[n]);
            cover.clear();
            for (const Edge& e : edges) {
                if (e.lo[0] > hi[0]) break;
                if (e.polygon == i || e.hi[0] < lo[0] || e.lo[1] > hi[1] || e.hi[1] < lo[1] || e.lo[2] > hi[2] ||
                    e.hi[2] < lo[2])
                    continue;
                const P c = e.from, d = e.to;
                const double back = len(sub(c, d));
                if (!(back > 0) || dotP(sub(d, c), u) >= 0) continue;
                if (offLine(c, a, u) > tolerance || offLine(d, a, u) > tolerance) continue;
                const double from = std::max(dotP(sub(d, a), u), 0.0), to = std::min(dotP(sub(c, a), u), length);
                if (!(to > from)) continue;
                // Either way round: where the two share the line, this edge lies on that one too.
                const P w = mul(1 / back, sub(c, d));
                if (offLine(add(a, mul(from, u)), d, w) > tolerance || offLine(add(a, mul(to, u)), d, w) > tolerance)
                    continue;
                cover.push_back({from, to});
            }
            std::sort(cover.begin(), cover.end());
            double reached = 0;
            for (const auto& [from, to] : cover) {
                if (from > reached + kJoint) break;
                reached = std::max(reached, to);
            }
            if (reached < length - kJoint) {
                char text[160];
                std::snprintf(text, sizeof text, "edge %zu of polygon %zu: covered to %.6f of its %.6f units", k + 1, i + 1,
                              reached, length);
                return text;
            }
        }
    }
    return {};
}
