#pragma once

#include <cstdint>

// The plain records that make one brush differ from another. Amounts are
// bytes with 128 meaning 100 %; formulas read an amount a as a / 128.

// How much pressure, speed, the two parts of the stroke direction and chance
// move one parameter. A bit of presentMask says the entry has that
// sensitivity; bits 5 to 7 stay clear.
struct CDbBrushSensitivity {
    enum EField : int32_t { kPressure, kSpeed, kHorizontal, kVertical, kRandom, kFieldCount };

    uint8_t presentMask = 0;
    uint8_t pressure = 0;
    uint8_t speed = 0;
    uint8_t horizontal = 0;
    uint8_t vertical = 0;
    uint8_t random = 0;

    // Each amount from per mille (see PerMilleToAmount); each bit from the
    // byte stored, so 1 .. 3 per mille leave the bit clear.
    void Set(int32_t pressureAmount, int32_t speedAmount, int32_t horizontalAmount, int32_t verticalAmount,
             int32_t randomAmount);
    // Field by index; EBadParam outside 0 .. 4.
    uint8_t& Amount(int32_t field);
    uint8_t Amount(int32_t field) const;
    // The same bits, and the same amounts where a bit is set.
    bool Matches(const CDbBrushSensitivity& other) const;
};

namespace UBrushParms {

// RoundHalfAway(perMille * 128 / 1000) held to 0 .. 255: 1000 gives 128,
// 500 gives 64, 4 gives 1, 3 gives 0, 2000 and above 255, negatives 0.
uint8_t PerMilleToAmount(int32_t perMille);

}  // namespace UBrushParms

// The tip: sizes in pixels, angle in degrees, the rest per mille. Also the
// head of a tip mask's key.
struct CDbBrushTipParms {
    static constexpr uint8_t kRound = 0x1;
    static constexpr uint8_t kExpFalloff = 0x2;
    static constexpr uint16_t kMaxVariants = 64;

    uint16_t diameter = 0;
    uint16_t angle = 0;
    // The smallest size the size sensitivity shrinks to, per mille of the
    // diameter.
    uint16_t minSize = 0;
    // Height relative to width, per mille.
    uint16_t aspect = 0;
    // Steps in which size or angle vary per stamp, at most 64.
    uint16_t variantCount = 0;
    // Width of the soft edge, per mille; 0 is a hard edge.
    uint16_t softness = 0;
    uint8_t flags = 0;

    bool IsRound() const { return (flags & kRound) != 0; }
    bool HasExpFalloff() const { return (flags & kExpFalloff) != 0; }

    // A variant count of 65 or more is stored as 64; the flags from bit 0
    // of their arguments.
    void Set(uint16_t tipDiameter, uint16_t tipAngle, uint16_t tipMinSize, uint16_t tipAspect,
             uint16_t tipVariantCount, uint16_t tipSoftness, uint32_t round, uint32_t expFalloff);
    // The pencil tip: 1, 0, 10, 1000, 15, 0, round, exponential falloff.
    void SetDefaults();
    bool IsEqual(const CDbBrushTipParms& other) const;
    // Width and height (equal) of the square the tip is drawn in: the
    // diameter, for a square tip plus ceil(0.4142136 d) made even, so it
    // can turn to any angle inside.
    void GetExtent(float& width, float& height) const;
};

// Everything about one brush, copied whole by value.
struct CDbBrushParms {
    // The sensitivity entries, in stored order.
    enum EEntry : int32_t {
        kSize, kAngle, kOpacity, kBlackness, kScatter, kHue, kLightness, kSaturation, kEntryCount
    };
    static constexpr uint16_t kMaxTips = 64;
    static constexpr uint32_t kMaxDashes = 3;

    CDbBrushSensitivity sensitivities[kEntryCount];
    CDbBrushTipParms tip;
    // 1: a stamp at every pixel step; else spaced by spacing.
    uint8_t pixelStepping = 0;
    // The stamp mode (0 or 1; others paint nothing); 1 also builds up.
    uint8_t buildUp = 0;
    uint8_t tipArrangement = 0;
    uint8_t tipColorMode = 0;
    // 0 plain; 1 .. 5 an alpha remap table of the finished stroke.
    uint8_t edgeEffect = 0;
    // Per mille of the effective diameter.
    uint16_t spacing = 0;
    uint16_t timeFlow = 0;
    // 1 .. 64 once in a look.
    uint16_t tipCount = 0;
    // Per cent of the effective diameter.
    uint16_t tipSpread = 0;
    uint16_t blackness = 0;
    // Stored, copied and compared; nothing renders it.
    uint16_t extraValue = 0;
    uint16_t concentration = 0;
    uint16_t textureBlend = 0;
    uint16_t textureEdge = 0;
    uint8_t antiAliased = 0;
    // 0 .. 3 once in a look; 0 is a solid stroke.
    uint32_t dashCount = 0;
    uint32_t dashOn[kMaxDashes] = {0, 0, 0};
    uint32_t dashOff[kMaxDashes] = {0, 0, 0};

    // The pencil defaults: a hard round one-pixel tip, spacing 150, 15
    // variants down to 10 per mille, building up, dashes 8/2, 1/2, 1/2.
    void SetDefaults();
    // The soft rounded brush: diameter 13, softness 1000, one variant, a
    // stamp per pixel at spacing 60, anti-aliased, no dashes.
    void SetSoftRoundedDefaults();
    // One amount from per mille (PerMilleToAmount); the field's present bit
    // follows the byte stored. EBadParam for an entry or field out of range.
    void SetSensitivity(int32_t entry, int32_t field, int32_t perMille);
    // Every value and the tip equal, and each entry Matches.
    bool IsEqual(const CDbBrushParms& other) const;
    // What a look keeps of a record from anywhere: tipCount held to 1 .. 64,
    // dashCount to 0 .. 3, variantCount to 64, diameter 0 made 1.
    void MakeUsable();
};
