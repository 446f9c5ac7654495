/*
 * Computes the image a drop shadow should give, for tests to compare with. Evaluate lifts the
 * alpha out of the source pixels, has TentBlur spread it, then blends the shadow and after it the
 * source into each output pixel. Right and bottom edges are exclusive throughout. At answers
 * outside the bounds with the same transparent white that untouched pixels hold.
 */
#include "appearance/shadow_model.h"

#include <algorithm>

#include "raster/blend_pixel_evaluator.h"

namespace UShadowModel {

uint32_t Output::At(int32_t x, int32_t y) const {
    if (x < bounds.left || x >= bounds.right || y < bounds.top || y >= bounds.bottom)
        return 0x00FFFFFF;
    return pixels[size_t(y - bounds.top) * size_t(bounds.right - bounds.left) + size_t(x - bounds.left)];
}

std::vector<uint8_t> TentBlur(const std::vector<uint8_t>& in, int32_t w, int32_t h, int32_t r) {
    const int32_t W = w + 2 * r, H = h + 2 * r;
    // The weights of one pass add up to this: for r = 4 they are 1 2 3 4 5 4 3 2 1, which is 25. A
    // full run of 255 thus stays 255, and with r = 0 the plane is copied.
    const int64_t divisor = int64_t(r + 1) * (r + 1);
    const auto source = [&](int32_t x, int32_t y) -> int64_t {
        return x >= 0 && x < w && y >= 0 && y < h ? in[size_t(y) * w + x] : 0;
    };
    // Rows first: output column X stands for source column X - r.
    std::vector<uint8_t> across(size_t(W) * h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t X = 0; X < W; ++X) {
            int64_t sum = 0;
            for (int32_t d = -r; d <= r; ++d)
                sum += (r + 1 - std::abs(d)) * source(X - r + d, y);
            // Each pass truncates on its own, so merging both into one division could change
            // values.
            across[size_t(y) * W + X] = uint8_t(sum / divisor);
        }
    std::vector<uint8_t> out(size_t(W) * H);
    for (int32_t Y = 0; Y < H; ++Y)
        for (int32_t X = 0; X < W; ++X) {
            int64_t sum = 0;
            for (int32_t d = -r; d <= r; ++d) {
                const int32_t y = Y - r + d;
                if (y >= 0 && y < h)
                    sum += (r + 1 - std::abs(d)) * int64_t(across[size_t(y) * W + X]);
            }
            out[size_t(Y) * W + X] = uint8_t(sum / divisor);
        }
    return out;
}

Output Evaluate(const Input& in) {
    const int32_t w = in.bounds.right - in.bounds.left, h = in.bounds.bottom - in.bounds.top;
    const int32_t r = in.blur;
    std::vector<uint8_t> alpha(size_t(w) * h);
    for (size_t i = 0; i < alpha.size(); ++i)
        alpha[i] = uint8_t(in.pixels[i] >> 24);
    const std::vector<uint8_t> shadow = TentBlur(alpha, w, h, r);
    // The shadow plane's top-left after the move.
    const int32_t sx = in.bounds.left - r + in.dx, sy = in.bounds.top - r + in.dy;
    Output out;
    // The union of source and moved shadow: a source from 0 to 10 with blur 4 and offset 3 has its
    // shadow from -1 to 17.
    out.bounds = {std::min(in.bounds.left, sx), std::min(in.bounds.top, sy),
                  std::max(in.bounds.right, sx + w + 2 * r), std::max(in.bounds.bottom, sy + h + 2 * r)};
    const int32_t ow = out.bounds.right - out.bounds.left, oh = out.bounds.bottom - out.bounds.top;
    out.pixels.assign(size_t(ow) * oh, 0x00FFFFFF);
    for (int32_t y = out.bounds.top; y < out.bounds.bottom; ++y)
        for (int32_t x = out.bounds.left; x < out.bounds.right; ++x) {
            uint32_t& pixel = out.pixels[size_t(y - out.bounds.top) * ow + size_t(x - out.bounds.left)];
            const int32_t mx = x - sx, my = y - sy;
            if (mx >= 0 && mx < w + 2 * r && my >= 0 && my < h + 2 * r) {
                UBlendModel::PixelCase c;
                c.mode = 0;
                c.constantSource = true;
                c.hasMask = true;
                c.source = in.colour;
                c.destination = pixel;
                c.mask = shadow[size_t(my) * (w + 2 * r) + mx];
                pixel = UBlendModel::Evaluate(c);
            }
            const int32_t ix = x - in.bounds.left, iy = y - in.bounds.top;
            // Skips the source step alone; a shadow already blended into this pixel stays.
            if (ix < 0 || ix >= w || iy < 0 || iy >= h)
                continue;
            const uint32_t own = in.pixels[size_t(iy) * w + ix];
            UBlendModel::PixelCase c;
            // Knocking out takes only the alpha of the source, as the mask for a constant
            // transparent white.
            if (in.knockOut) {
                c.mode = 1;
                c.constantSource = true;
                c.hasMask = true;
                c.source = 0x00FFFFFF;
                c.mask = uint8_t(own >> 24);
            } else {
                c.mode = 0;
                c.source = own;
            }
            c.destination = pixel;
            pixel = UBlendModel::Evaluate(c);
        }
    return out;
}

}  // namespace UShadowModel
