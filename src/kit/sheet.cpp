#include "kit/sheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_set>

#include "kit/model_listing.h"
#include "engine/text/text_escape.h"

namespace {

// At least this many columns, more for many models so that the sheet stays roughly square:
// image tools refuse sides beyond 32,767 pixels, and 1,000 models take about 8,000.
constexpr std::int32_t kMinColumns = 6;
// Cell layout in pixels: a label line, a note line, two square views side by side with their
// captions below them, then the plan of the map beside the model's size, place and scale.
constexpr int kPitchX = 320, kPitchY = 270;  // cell frame plus the gap to the next
constexpr int kMargin = 4;
constexpr int kFrameWidth = kPitchX - kMargin, kFrameHeight = kPitchY - kMargin;
constexpr int kViewSize = 148;
constexpr int kViewTop = 36;
constexpr int kViewLeft[2] = {6, 162};
constexpr double kDrawSize = kViewSize - 8;  // strokes stay off the view's edge
constexpr int kCaptionY = kViewTop + kViewSize + 13;
constexpr int kPlanLeft = 6, kPlanTop = kCaptionY + 7, kPlanWidth = 92, kPlanHeight = 56;
constexpr int kFactsX = kPlanLeft + kPlanWidth + 10, kFactsY = kPlanTop + 14, kFactsStep = 15;
// The smallest mark on the plan, so that a button still shows where it is.
constexpr double kMarkSize = 4;
// Label parts, cut so that a full label fits the cell at the label's font size.
constexpr std::size_t kClassLimit = 22, kTargetLimit = 16;

// Text at 11 pixels, dark on white and never under a drawing; the plan in grey with the
// model's mark in red, so that neither reads as the model's own outline (blue).
constexpr const char* kStyle =
    "<style>text{font-family:monospace;font-size:11px;fill:#222}.c{fill:none;stroke:#b0b0b0}.v{fill:#f4f4f4}"
    ".f{fill:none;stroke:#1f4e9a;stroke-width:.7;stroke-linejoin:round}"
    ".l{fill:#000}.n{fill:#333}.a{fill:#444}"
    ".p{fill:none;stroke:#a0a0a0;stroke-width:.5}.k{fill:#e0301e;fill-opacity:.35;stroke:#a01a10;stroke-width:.6}</style>\n";

// A size or coordinate for a caption: "16", "12.5", or 4 significant digits past a million.
std::string shownNumber(double v) {
    char text[32];
    if (std::fabs(v) < 1e6) {
        std::snprintf(text, sizeof text, "%.1f", v);
        std::string s = text;
        if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
        if (s == "-0") s = "0";
        return s;
    }
    std::snprintf(text, sizeof text, "%.4g", v);
    return text;
}

// Units per pixel, 3 significant digits.
std::string shownScale(double unitsPerPixel) {
    char text[32];
    std::snprintf(text, sizeof text, unitsPerPixel >= 100 && unitsPerPixel < 1e9 ? "%.0f" : "%.3g", unitsPerPixel);
    return text;
}

double coordinate(const Vector3& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

bool finiteFace(const Map& map, const MapFace& face) {
    const FaceCorners corners(map, face);
    for (int k = 0; k < corners.size(); ++k) {
        const Vector3& p = map.vertices[corners[k]];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    }
    return true;
}

// Twice the face's area projected on the (u, v) plane.
double projectedArea(const Map& map, const MapFace& face, int u, int v) {
    const FaceCorners corners(map, face);
    double sum = 0;
    const Vector3* last = &map.vertices[corners[corners.size() - 1]];
    for (int k = 0; k < corners.size(); ++k) {
        const Vector3* p = &map.vertices[corners[k]];
        sum += coordinate(*last, u) * coordinate(*p, v) - coordinate(*p, u) * coordinate(*last, v);
        last = p;
    }
    return std::fabs(sum);
}

struct Bounds {
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    bool any = false;
    void add(const Vector3& p) {
        for (int a = 0; a < 3; ++a) {
            const double c = coordinate(p, a);
            if (!any || c < lo[a]) lo[a] = c;
            if (!any || c > hi[a]) hi[a] = c;
        }
        any = true;
    }
    double extent(int a) const { return hi[a] - lo[a]; }
};

// The plan of the map: everything seen from the top, fitted into kPlanWidth x kPlanHeight.
struct Plan {
    Bounds world;  // of every model's finite faces
    double scale = 0;  // 0: nothing to draw a plan of
    double offsetX = 0, offsetY = 0;
};

// The model's drawable faces (every vertex finite) and their bounds.
Bounds modelBounds(const Map& map, std::int32_t m, std::vector<std::int32_t>* faces) {
    const MapModel& model = map.models[m];
    Bounds b;
    if (faces) faces->clear();
    for (std::int32_t f = model.firstFace; f < model.firstFace + model.numFaces; ++f) {
        const MapFace& face = map.faces[f];
        if (!finiteFace(map, face)) continue;
        if (faces) faces->push_back(f);
        const FaceCorners corners(map, face);
        for (int k = 0; k < corners.size(); ++k) b.add(map.vertices[corners[k]]);
    }
    return b;
}

class CellWriter {
public:
    explicit CellWriter(const Map& map) : map_(map) {}
    // The cell's markup, translated to its place, each view drawing at most `budget` points;
    // `thinned` says whether a view was cut. `scale`: pixels per unit, 0 for the model's own.
    std::string cell(std::int32_t m, std::int32_t columns, std::uint32_t budget, double scale, const char* scaleNote,
                     const Plan& plan, const EntityList& entities, const std::vector<std::int32_t>& owner,
                     bool& thinned, std::uint64_t& points);
    // The plan's drawing, once for the sheet: model 0's faces from the top, largest first.
    std::string planDrawing(const Plan& plan, std::uint64_t& points);

private:
    struct View {
        int u = 0, v = 1;         // model axes drawn to the right and upwards
        std::uint32_t drawn = 0;  // faces
        std::uint32_t used = 0;   // points
        bool thinned = false;
        std::string path;
    };
    void drawView(const Bounds& b, double scale, double left, double top, double width, double height,
                  std::uint32_t budget, View& view);
    bool seenBefore();  // the outline in xs_, ys_ was drawn already in this view

    const Map& map_;
    std::vector<std::int32_t> faces_;  // the model's drawable faces, reused from cell to cell
    std::vector<double> areas_;
    std::vector<std::int32_t> order_;
    std::vector<long> xs_, ys_;
    std::unordered_set<std::uint64_t> outlines_;
};

bool CellWriter::seenBefore() {
    // The same outline from any start and in either direction, as a floor and the ceiling
    // above it give from the top: start at the smallest point, go towards its smaller neighbour.
    const std::size_t n = xs_.size();
    const auto less = [&](std::size_t a, std::size_t b) { return xs_[a] != xs_[b] ? xs_[a] < xs_[b] : ys_[a] < ys_[b]; };
    std::size_t start = 0;
    for (std::size_t i = 1; i < n; ++i)
        if (less(i, start)) start = i;
    const bool forward = less((start + 1) % n, (start + n - 1) % n) || n == 2;
    std::uint64_t hash = 0x9e3779b97f4a7c15u ^ n;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = forward ? (start + k) % n : (start + n - k) % n;
        for (const long c : {xs_[i], ys_[i]}) {
            hash ^= static_cast<std::uint64_t>(c) + 0x9e3779b97f4a7c15u + (hash << 6) + (hash >> 2);
            hash *= 0xff51afd7ed558ccdu;
        }
    }
    return !outlines_.insert(hash).second;
}

void CellWriter::drawView(const Bounds& b, double scale, double left, double top, double width, double height,
                          std::uint32_t budget, View& view) {
    outlines_.clear();
    areas_.resize(faces_.size());
    order_.resize(faces_.size());
    for (std::size_t i = 0; i < faces_.size(); ++i) {
        areas_[i] = projectedArea(map_, map_.faces[faces_[i]], view.u, view.v);
        order_[i] = static_cast<std::int32_t>(i);
    }
    std::sort(order_.begin(), order_.end(), [&](std::int32_t a, std::int32_t c) {
        return areas_[std::size_t(a)] != areas_[std::size_t(c)] ? areas_[std::size_t(a)] > areas_[std::size_t(c)] : a < c;
    });
    // Centred in the view; at a model's own scale its largest extent spans kDrawSize in both views.
    const double offsetU = left + (width - b.extent(view.u) * scale) / 2;
    const double offsetV = top + (height - b.extent(view.v) * scale) / 2;
    std::uint32_t& used = view.used;
    for (const std::int32_t i : order_) {
        const FaceCorners corners(map_, map_.faces[faces_[std::size_t(i)]]);
        xs_.clear();
        ys_.clear();
        for (int k = 0; k < corners.size(); ++k) {
            const Vector3& p = map_.vertices[corners[k]];
            const long x = std::lround(10 * (offsetU + (coordinate(p, view.u) - b.lo[view.u]) * scale));
            const long y = std::lround(10 * (offsetV + (b.hi[view.v] - coordinate(p, view.v)) * scale));
            if (!xs_.empty() && xs_.back() == x && ys_.back() == y) continue;
            xs_.push_back(x);
            ys_.push_back(y);
        }
        while (xs_.size() > 1 && xs_.back() == xs_.front() && ys_.back() == ys_.front()) {
            xs_.pop_back();
            ys_.pop_back();
        }
        if (xs_.size() < 2 || seenBefore()) continue;  // a dot, or drawn already
        if (used + xs_.size() > budget) {
            view.thinned = true;
            break;
        }
        used += static_cast<std::uint32_t>(xs_.size());
        ++view.drawn;
        view.path += 'M';
        for (std::size_t k = 0; k < xs_.size(); ++k) {
            if (k > 0) view.path += ' ';
            appendTenths(view.path, xs_[k]);
            view.path += ' ';
            appendTenths(view.path, ys_[k]);
        }
        view.path += 'Z';
    }
}

std::string CellWriter::planDrawing(const Plan& plan, std::uint64_t& points) {
    std::string out = "<defs><g id=\"plan\">";
    out += "<rect class=\"v\" width=\"" + std::to_string(kPlanWidth) + "\" height=\"" + std::to_string(kPlanHeight) + "\"/>";
    if (plan.scale > 0 && map_.modelCount > 0) {
        modelBounds(map_, 0, &faces_);
        View view;
        drawView(plan.world, plan.scale, 0, 0, kPlanWidth, kPlanHeight, kPlanPoints, view);
        points += view.used;
        if (!view.path.empty()) out += "<path class=\"p\" d=\"" + view.path + "\"/>";
    }
    out += "</g></defs>\n";
    return out;
}

std::string CellWriter::cell(std::int32_t m, std::int32_t columns, std::uint32_t budget, double scale,
                             const char* scaleNote, const Plan& plan, const EntityList& entities,
                             const std::vector<std::int32_t>& owner, bool& thinned, std::uint64_t& points) {
    const MapModel& model = map_.models[m];
    const Bounds b = modelBounds(map_, m, &faces_);
    const double largest = std::max({b.extent(0), b.extent(1), b.extent(2)});
    if (!(scale > 0) || !std::isfinite(scale)) scale = largest > 0 ? kDrawSize / largest : 0;
    // From the side along the longer horizontal axis, so that a door shows its face.
    View views[2];
    views[0].u = 0, views[0].v = 1;
    views[1].u = b.extent(0) >= b.extent(1) ? 0 : 1, views[1].v = 2;
    if (largest > 0 && scale > 0)
        for (int i = 0; i < 2; ++i) drawView(b, scale, kViewLeft[i], kViewTop, kViewSize, kViewSize, budget, views[i]);

    const auto name = [&](const char* key, std::size_t limit) {
        const auto v = modelValue(entities, owner, m, key);
        return !v ? std::string("-") : v->empty() ? std::string("\"\"") : displayText(*v, limit);
    };
    std::string label = "#" + std::to_string(m) + " " + name("classname", kClassLimit) + " " +
                        name("targetname", kTargetLimit);
    std::string note = std::to_string(model.numFaces) + (model.numFaces == 1 ? " face" : " faces");
    thinned = views[0].thinned || views[1].thinned;
    points += views[0].used + views[1].used;
    if (thinned)
        note += "; thinned: " + std::to_string(views[0].drawn) + " top, " + std::to_string(views[1].drawn) + " side";
    else if (largest > 0 && views[0].drawn + views[1].drawn == 0)
        note += ", too small to draw";

    const std::string left = std::to_string(kMargin + (m % columns) * kPitchX);
    const std::string top = std::to_string(kMargin + (m / columns) * kPitchY);
    std::string out = "<g id=\"model-" + std::to_string(m) + "\" transform=\"translate(" + left + "," + top + ")\">\n";
    out += "<rect class=\"c\" x=\"0.5\" y=\"0.5\" width=\"" + std::to_string(kFrameWidth - 1) + "\" height=\"" +
           std::to_string(kFrameHeight - 1) + "\"/>\n";
    out += "<text class=\"l\" x=\"6\" y=\"15\">";
    appendXmlText(out, label);
    out += "</text>\n<text class=\"n\" x=\"6\" y=\"29\">";
    appendXmlText(out, note);
    out += "</text>\n";
    const char* captions[2] = {"top (x, y)", views[1].u == 0 ? "side (x, z)" : "side (y, z)"};
    for (int i = 0; i < 2; ++i) {
        out += "<rect class=\"v\" x=\"" + std::to_string(kViewLeft[i]) + "\" y=\"" + std::to_string(kViewTop) +
               "\" width=\"" + std::to_string(kViewSize) + "\" height=\"" + std::to_string(kViewSize) + "\"/>\n";
        if (!views[i].path.empty()) out += "<path class=\"f\" d=\"" + views[i].path + "\"/>\n";
        out += "<text class=\"a\" x=\"" + std::to_string(kViewLeft[i]) + "\" y=\"" + std::to_string(kCaptionY) + "\">" +
               captions[i] + "</text>\n";
    }

    // The plan, with the model's place marked on it.
    out += "<use href=\"#plan\" x=\"" + std::to_string(kPlanLeft) + "\" y=\"" + std::to_string(kPlanTop) + "\"/>\n";
    if (plan.scale > 0 && b.any) {
        long at[2], size[2];
        for (int a = 0; a < 2; ++a) {
            const double extent = std::max(b.extent(a) * plan.scale, kMarkSize);
            const double centre = a == 0 ? plan.offsetX + ((b.lo[0] + b.hi[0]) / 2 - plan.world.lo[0]) * plan.scale
                                         : plan.offsetY + (plan.world.hi[1] - (b.lo[1] + b.hi[1]) / 2) * plan.scale;
            at[a] = std::lround(10 * ((a == 0 ? kPlanLeft : kPlanTop) + centre - extent / 2));
            size[a] = std::lround(10 * extent);
        }
        out += "<rect class=\"k\" x=\"";
        appendTenths(out, at[0]);
        out += "\" y=\"";
        appendTenths(out, at[1]);
        out += "\" width=\"";
        appendTenths(out, size[0]);
        out += "\" height=\"";
        appendTenths(out, size[1]);
        out += "\"/>\n";
    }
    std::string facts[3];
    if (b.any) {
        // How far the drawn faces reach, which the stored bounds that `models` lists may pass.
        facts[0] = "faces span " + shownNumber(b.extent(0)) + " x " + shownNumber(b.extent(1)) + " x " + shownNumber(b.extent(2));
        facts[1] = "at " + shownNumber((b.lo[0] + b.hi[0]) / 2) + ", " + shownNumber((b.lo[1] + b.hi[1]) / 2) + ", " +
                   shownNumber((b.lo[2] + b.hi[2]) / 2);
        if (scale > 0) facts[2] = "1 px = " + shownScale(1 / scale) + " units" + scaleNote;
    } else {
        facts[0] = "nothing to measure";
    }
    for (int i = 0; i < 3; ++i)
        if (!facts[i].empty())
            out += "<text class=\"n\" x=\"" + std::to_string(kFactsX) + "\" y=\"" + std::to_string(kFactsY + i * kFactsStep) +
                   "\">" + facts[i] + "</text>\n";
    out += "</g>\n";
    return out;
}

std::int32_t sheetColumns(std::int32_t count) {
    const auto square = static_cast<std::int32_t>(std::ceil(std::sqrt(double(count) * kPitchY / kPitchX)));
    return std::max({std::min(count, kMinColumns), square, std::int32_t(1)});
}

// The most points one view may draw: views that need less leave theirs to the others, so that
// both views of every cell together stay within kSheetPoints. A view needs at most the edge
// count of its model's faces.
std::uint32_t viewShare(const Map& map, std::int32_t count) {
    std::vector<std::uint64_t> needs(static_cast<std::size_t>(count));
    for (std::int32_t m = 0; m < count; ++m) {
        const MapModel& model = map.models[m];
        std::uint64_t need = 0;
        for (std::int32_t f = model.firstFace; f < model.firstFace + model.numFaces && need < kViewPoints; ++f)
            need += std::uint64_t(map.faces[f].numEdges);
        needs[std::size_t(m)] = std::min<std::uint64_t>(need, kViewPoints);
    }
    std::sort(needs.begin(), needs.end());
    const std::uint64_t perViewTotal = kSheetPoints / 2;
    std::uint64_t below = 0;  // what the views needing less than the share take
    for (std::size_t i = 0; i < needs.size(); ++i) {
        const std::uint64_t rest = needs.size() - i;
        if (below + needs[i] * rest > perViewTotal) return static_cast<std::uint32_t>((perViewTotal - below) / rest);
        below += needs[i];
    }
    return kViewPoints;
}

}  // namespace

std::string svgOpening(const std::string& width, const std::string& height) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width +
           "\" height=\"" + height + "\" viewBox=\"0 0 " + width + " " + height + "\">\n<title>";
}

void appendTenths(std::string& out, long tenths) {
    if (tenths < 0) {
        out += '-';
        tenths = -tenths;
    }
    out += std::to_string(tenths / 10);
    if (tenths % 10 != 0) {
        out += '.';
        out += char('0' + tenths % 10);
    }
}

void appendPixels(std::string& out, double pixels) { appendTenths(out, std::lround(10 * pixels)); }

int writeSheet(std::FILE* out, const Map& map, std::string_view title, const EntityList& entities,
               const std::vector<std::int32_t>& owner, SheetFigures& figures, const SheetOptions& options) {
    figures = {};
    const std::int32_t count = std::max<std::int32_t>(map.modelCount, 0);
    const std::int32_t columns = sheetColumns(count);
    const std::int32_t rows = std::max<std::int32_t>((count + columns - 1) / columns, 1);
    const std::string width = std::to_string(2 * kMargin + columns * kPitchX - kMargin);
    const std::string height = std::to_string(2 * kMargin + rows * kPitchY - kMargin);
    std::string head = svgOpening(width, height);
    appendXmlText(head, displayText(title, 200));
    head += ": " + std::to_string(count) + (count == 1 ? " model" : " models") + "</title>\n";
    head += kStyle;
    head += "<rect width=\"" + width + "\" height=\"" + height + "\" fill=\"#ffffff\"/>\n";

    // Every model's bounds: the plan spans them all; the common scale fits the largest but the world.
    Plan plan;
    double largestOther = 0;
    for (std::int32_t m = 0; m < count; ++m) {
        const Bounds b = modelBounds(map, m, nullptr);
        if (!b.any) continue;
        if (m > 0) largestOther = std::max({largestOther, b.extent(0), b.extent(1), b.extent(2)});
        plan.world.add({float(b.lo[0]), float(b.lo[1]), float(b.lo[2])});
        plan.world.add({float(b.hi[0]), float(b.hi[1]), float(b.hi[2])});
    }
    const double planX = plan.world.extent(0), planY = plan.world.extent(1);
    if (plan.world.any && std::max(planX, planY) > 0 && std::isfinite(planX) && std::isfinite(planY)) {
        plan.scale = std::min(planX > 0 ? (kPlanWidth - 4) / planX : INFINITY, planY > 0 ? (kPlanHeight - 4) / planY : INFINITY);
        plan.offsetX = (kPlanWidth - planX * plan.scale) / 2;
        plan.offsetY = (kPlanHeight - planY * plan.scale) / 2;
    }
    const double common = options.sameScale && largestOther > 0 ? kDrawSize / largestOther : 0;

    CellWriter cells(map);
    head += cells.planDrawing(plan, figures.points);
    bool written = std::fwrite(head.data(), 1, head.size(), out) == head.size();

    const std::uint32_t share = viewShare(map, count);
    for (std::int32_t m = 0; m < count && written; ++m) {
        bool thinned = false;
        const bool own = common == 0 || m == 0;
        const char* const scaleNote = common == 0 ? "" : own ? ", own scale" : ", as all";
        const std::string text = cells.cell(m, columns, share, own ? 0 : common, scaleNote, plan, entities, owner,
                                            thinned, figures.points);
        written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
        ++figures.cells;
        figures.thinnedCells += thinned;
    }
    const std::string_view tail = kSvgClosing;
    written = written && std::fwrite(tail.data(), 1, tail.size(), out) == tail.size();
    return written && !std::ferror(out);
}
