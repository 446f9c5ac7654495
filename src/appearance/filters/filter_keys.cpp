/*
 * Holds the table of key strings that filter dictionaries are read and written with, and gives
 * them out by enum value. Both accessors go through one function static, so they share the same
 * key objects.
 */
#include "appearance/filters/filter_keys.h"

#include <cassert>

#include "framework/core/key_table.h"

namespace {

// The position is the EFilterKey value, so names and enum must change together. A surplus name
// does not compile, but a missing one leaves a null pointer at the end.
constexpr const char16_t* kNames[kFilterKeyCount] = {
    u"simple_blur_amount", u"gaussian_blur_radius", u"unsharp_mask_radius", u"unsharp_mask_amount",
    u"unsharp_mask_threshold", u"sharpen_amount", u"brightness_amount", u"contrast_amount",
    u"zoom_blur_amount", u"zoom_blur_quality", u"zoom_blur_center_x", u"zoom_blur_center_y",
    u"radial_blur_amount", u"radial_blur_quality", u"add_noise_amount", u"add_noise_use_color",
    u"motion_blur_angle", u"motion_blur_distance", u"RK_filter_preview_tile_size",
    u"rgb_points", u"red_points", u"green_points", u"blue_points",
    u"source_low_rgb", u"source_high_rgb", u"dest_low_rgb", u"dest_high_rgb", u"gamma_rgb",
    u"source_low_red", u"source_high_red", u"dest_low_red", u"dest_high_red", u"gamma_red",
    u"source_low_green", u"source_high_green", u"dest_low_green", u"dest_high_green", u"gamma_green",
    u"source_low_blue", u"source_high_blue", u"dest_low_blue", u"dest_high_blue", u"gamma_blue",
    u"hue_amount", u"saturation_amount", u"lightness_amount", u"hls_colorize"};

// Being a function static, the table is built on first use, even if another file's initialiser
// asks for a key before this file's globals are set up.
const TRkKeyTable<kFilterKeyCount>& Keys() {
    static const TRkKeyTable<kFilterKeyCount> table(kNames);
    return table;
}

// Built at load; the function static releases them at unload.
[[maybe_unused]] const TRkKeyTable<kFilterKeyCount>& sKeysAtLoad = Keys();

}  // namespace

const CRkString* FilterKey(EFilterKey key) {
    assert(key >= 0 && key < kFilterKeyCount);
    return Keys().Get(size_t(key));
}

// The cast is needed because the reference is to a non-const object; the key is shared by all
// users and must not be modified through it.
TRkPtr<IRkObject> FilterKeyObject(EFilterKey key) {
    return TRkPtr<IRkObject>(const_cast<CRkString*>(FilterKey(key)));
}
