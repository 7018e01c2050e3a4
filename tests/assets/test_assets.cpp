// Checks the committed pictures and icons in assets/ (drawn by
// assets/draw_assets.py). The program looks them up by name and lays them out
// by pixel size, and icon files are read field by field by the Windows
// resource compiler and Qt's ICO plugin, so the layouts are checked byte by
// byte here, with plain file reads (no Qt) so this runs under the sanitizers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#ifndef ZAX_ASSETS_DIR
#error "ZAX_ASSETS_DIR must name the assets folder"
#endif
#ifndef ZAX_APP_ID
#error "ZAX_APP_ID must name the application id the icons are installed under"
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string assetPath(const std::string &name) { return std::string(ZAX_ASSETS_DIR) + "/" + name; }

// "name.ext" -> "name@2x.ext", the picture drawn for high-DPI screens.
std::string at2x(const std::string &name) {
    const std::size_t dot = name.rfind('.');
    return name.substr(0, dot) + "@2x" + name.substr(dot);
}

// A file name as a test name: letters and digits only.
std::string testName(const std::string &file) {
    std::string out;
    for (const char c : file.substr(0, file.rfind('.')))
        out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return out;
}

Bytes readAsset(const std::string &name) {
    std::ifstream in(assetPath(name), std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Bytes out(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i)
        out[i] = static_cast<std::uint8_t>(raw[i]);
    return out;
}

// Readers go through at(): a truncated file throws, which fails the test
// instead of reading past the buffer.
std::uint16_t le16(const Bytes &b, std::size_t at) {
    return static_cast<std::uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}
std::uint32_t le32(const Bytes &b, std::size_t at) {
    return static_cast<std::uint32_t>(le16(b, at)) | (static_cast<std::uint32_t>(le16(b, at + 2)) << 16);
}
std::int32_t le32s(const Bytes &b, std::size_t at) { return static_cast<std::int32_t>(le32(b, at)); }
std::uint16_t be16(const Bytes &b, std::size_t at) {
    return static_cast<std::uint16_t>((b.at(at) << 8) | b.at(at + 1));
}

// ---------------------------------------------------------------------------
// ICO

struct DirEntry {
    unsigned width = 0, height = 0, colourCount = 0, reserved = 0, planes = 0, bitCount = 0;
    std::uint32_t bytes = 0, offset = 0;
};

struct DibHeader {
    std::uint32_t headerSize = 0;
    std::int32_t width = 0, height = 0;
    unsigned planes = 0, bitCount = 0;
    std::uint32_t compression = 0, sizeImage = 0;
    std::int32_t xPelsPerMeter = 0, yPelsPerMeter = 0;
    std::uint32_t clrUsed = 0, clrImportant = 0;
};

struct Pixel {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    bool masked = false; // AND-mask bit: 1 hides the pixel on screens without alpha
};

struct IconImage {
    DirEntry entry;
    DibHeader dib;
    std::vector<Pixel> pixels; // top row first, filled for 32-bit BI_RGB entries only
};

struct IconFile {
    unsigned reserved = 0, type = 0, count = 0;
    std::vector<IconImage> images;
};

constexpr std::size_t kIconDirSize = 6;
constexpr std::size_t kDirEntrySize = 16;
constexpr std::size_t kDibHeaderSize = 40;

std::size_t maskStride(std::size_t width) { return (width + 31) / 32 * 4; }

IconFile parseIcon(const Bytes &b) {
    IconFile f;
    f.reserved = le16(b, 0);
    f.type = le16(b, 2);
    f.count = le16(b, 4);
    for (std::size_t i = 0; i < f.count; ++i) {
        const std::size_t at = kIconDirSize + kDirEntrySize * i;
        IconImage img;
        DirEntry &e = img.entry;
        e.width = b.at(at);
        e.height = b.at(at + 1);
        e.colourCount = b.at(at + 2);
        e.reserved = b.at(at + 3);
        e.planes = le16(b, at + 4);
        e.bitCount = le16(b, at + 6);
        e.bytes = le32(b, at + 8);
        e.offset = le32(b, at + 12);

        const std::size_t o = e.offset;
        DibHeader &d = img.dib;
        d.headerSize = le32(b, o);
        d.width = le32s(b, o + 4);
        d.height = le32s(b, o + 8);
        d.planes = le16(b, o + 12);
        d.bitCount = le16(b, o + 14);
        d.compression = le32(b, o + 16);
        d.sizeImage = le32(b, o + 20);
        d.xPelsPerMeter = le32s(b, o + 24);
        d.yPelsPerMeter = le32s(b, o + 28);
        d.clrUsed = le32(b, o + 32);
        d.clrImportant = le32(b, o + 36);

        if (d.headerSize == kDibHeaderSize && d.bitCount == 32 && d.compression == 0 && d.width > 0 && d.height > 0) {
            const std::size_t w = static_cast<std::size_t>(d.width);
            const std::size_t h = static_cast<std::size_t>(d.height) / 2; // colour + mask
            const std::size_t colourAt = o + kDibHeaderSize;
            const std::size_t maskAt = colourAt + w * h * 4;
            img.pixels.resize(w * h);
            for (std::size_t y = 0; y < h; ++y) {
                const std::size_t row = h - 1 - y; // stored bottom row first
                for (std::size_t x = 0; x < w; ++x) {
                    const std::size_t p = colourAt + (row * w + x) * 4;
                    Pixel &px = img.pixels[y * w + x];
                    px.b = b.at(p);
                    px.g = b.at(p + 1);
                    px.r = b.at(p + 2);
                    px.a = b.at(p + 3);
                    const std::uint8_t maskByte = b.at(maskAt + row * maskStride(w) + x / 8);
                    px.masked = ((maskByte >> (7 - x % 8)) & 1) != 0;
                }
            }
        }
        f.images.push_back(img);
    }
    return f;
}

enum class Hue { Blue, Orange };

std::ostream &operator<<(std::ostream &os, Hue hue) { return os << (hue == Hue::Blue ? "blue" : "orange"); }

bool hasHue(const Pixel &p, Hue hue) { return hue == Hue::Blue ? (p.b > p.g && p.g > p.r) : (p.r > p.g && p.g > p.b); }

// Most of what is visible must be in the icon's colour family: a cheap check
// that would catch the idle and armed pictures being swapped or recoloured.
void expectMostlyHue(const IconImage &img, Hue hue) {
    std::size_t opaque = 0, matching = 0;
    for (const Pixel &p : img.pixels) {
        if (p.a < 128)
            continue;
        ++opaque;
        if (hasHue(p, hue))
            ++matching;
    }
    ASSERT_GT(opaque, 0u) << "nothing visible";
    EXPECT_GT(matching * 2, opaque) << matching << " of " << opaque << " visible pixels are " << hue;
}

// The AND mask must hide exactly the fully transparent pixels: a masked
// visible pixel vanishes on alpha-less displays, an unmasked transparent one
// shows as a black speck.
void expectMaskMatchesAlpha(const IconImage &img) {
    std::size_t transparent = 0;
    for (std::size_t i = 0; i < img.pixels.size(); ++i) {
        const Pixel &p = img.pixels[i];
        if (p.a == 0)
            ++transparent;
        EXPECT_EQ(p.masked, p.a == 0) << "pixel " << i % img.entry.width << "," << i / img.entry.width << " alpha "
                                      << int{p.a};
    }
    // The monogram sits on a rounded tile: its corners must be see-through.
    EXPECT_GE(transparent, 4u);
}

// ---------------------------------------------------------------------------
// Tray icons: one 32-bit entry each, 16x16 (exactly 1150 bytes), and the
// same drawn at 32x32 for high-DPI screens.

struct TrayCase {
    const char *file;
    Hue hue;
    unsigned size;         // pixels a side
    std::size_t fileBytes; // header, one directory entry, the entry
    std::size_t entryOffset;
    std::size_t entryBytes;
};

void PrintTo(const TrayCase &c, std::ostream *os) { *os << c.file; }

class TrayIcon : public testing::TestWithParam<TrayCase> {
protected:
    void SetUp() override {
        bytes_ = readAsset(GetParam().file);
        ASSERT_EQ(bytes_.size(), GetParam().fileBytes) << GetParam().file;
        icon_ = parseIcon(bytes_);
        ASSERT_EQ(icon_.images.size(), 1u);
    }
    std::size_t colourBytes() const { return std::size_t{GetParam().size} * GetParam().size * 4; }
    std::size_t maskBytes() const { return maskStride(GetParam().size) * GetParam().size; }
    Bytes bytes_;
    IconFile icon_;
};

TEST_P(TrayIcon, HeaderAnnouncesOneIcon) {
    EXPECT_EQ(icon_.reserved, 0u);
    EXPECT_EQ(icon_.type, 1u);
    EXPECT_EQ(icon_.count, 1u);
}

TEST_P(TrayIcon, DirectoryEntryDescribesOneImageOfItsSize) {
    const DirEntry &e = icon_.images[0].entry;
    EXPECT_EQ(e.width, GetParam().size);
    EXPECT_EQ(e.height, GetParam().size);
    EXPECT_EQ(e.colourCount, 0u);
    EXPECT_EQ(e.reserved, 0u);
    EXPECT_EQ(e.planes, 1u);
    EXPECT_EQ(e.bitCount, 32u);
    EXPECT_EQ(e.bytes, GetParam().entryBytes);
    EXPECT_EQ(e.offset, GetParam().entryOffset);
}

TEST_P(TrayIcon, BitmapHeaderDescribes32BitColourPlusMask) {
    const DibHeader &d = icon_.images[0].dib;
    EXPECT_EQ(d.headerSize, 40u);
    EXPECT_EQ(d.width, static_cast<std::int32_t>(GetParam().size));
    EXPECT_EQ(d.height, static_cast<std::int32_t>(2 * GetParam().size)); // colour rows, then mask rows
    EXPECT_EQ(d.planes, 1u);
    EXPECT_EQ(d.bitCount, 32u);
    EXPECT_EQ(d.compression, 0u); // BI_RGB
    // draw_assets.py stores the true size of colour plus mask data.
    EXPECT_EQ(d.sizeImage, colourBytes() + maskBytes());
    EXPECT_EQ(d.xPelsPerMeter, 0);
    EXPECT_EQ(d.yPelsPerMeter, 0);
    EXPECT_EQ(d.clrUsed, 0u);
    EXPECT_EQ(d.clrImportant, 0u);
}

TEST_P(TrayIcon, PartsAddUpToTheFile) {
    const DirEntry &e = icon_.images[0].entry;
    EXPECT_EQ(e.bytes, kDibHeaderSize + colourBytes() + maskBytes());
    EXPECT_EQ(kIconDirSize + kDirEntrySize + e.bytes, bytes_.size());
    EXPECT_EQ(e.offset + e.bytes, bytes_.size());
}

TEST_P(TrayIcon, ColourSchemeMatchesTheState) { expectMostlyHue(icon_.images[0], GetParam().hue); }

TEST_P(TrayIcon, MaskHidesExactlyTheTransparentPixels) { expectMaskMatchesAlpha(icon_.images[0]); }

INSTANTIATE_TEST_SUITE_P(Assets, TrayIcon,
                         testing::Values(TrayCase{"tray_idle.ico", Hue::Blue, 16, 1150, 22, 1128},
                                         TrayCase{"tray_armed.ico", Hue::Orange, 16, 1150, 22, 1128},
                                         TrayCase{"tray_idle@2x.ico", Hue::Blue, 32, 4286, 22, 4264},
                                         TrayCase{"tray_armed@2x.ico", Hue::Orange, 32, 4286, 22, 4264}),
                         [](const testing::TestParamInfo<TrayCase> &tp) {
                             return std::string(tp.param.hue == Hue::Blue ? "Idle" : "Armed") +
                                    (tp.param.size == 16 ? "" : "At2x");
                         });

// Switching the tray between idle and armed must only change the colour,
// not move or reshape the monogram, at either scale.
TEST(TrayIcons, IdleAndArmedShareOneShape) {
    for (const auto &[idleFile, armedFile, side] : {std::tuple{"tray_idle.ico", "tray_armed.ico", 16u},
                                                    std::tuple{"tray_idle@2x.ico", "tray_armed@2x.ico", 32u}}) {
        SCOPED_TRACE(idleFile);
        const IconFile idle = parseIcon(readAsset(idleFile));
        const IconFile armed = parseIcon(readAsset(armedFile));
        ASSERT_EQ(idle.images.size(), 1u);
        ASSERT_EQ(armed.images.size(), 1u);
        const auto &a = idle.images[0].pixels;
        const auto &b = armed.images[0].pixels;
        ASSERT_EQ(a.size(), std::size_t{side} * side);
        ASSERT_EQ(b.size(), a.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].a, b[i].a) << "alpha differs at pixel " << i % side << "," << i / side;
        }
    }
}

// ---------------------------------------------------------------------------
// Multi-size icons: the program icon and the About window's icon.

struct IconSetCase {
    const char *file;
    std::vector<unsigned> sizes; // in directory order
};

void PrintTo(const IconSetCase &c, std::ostream *os) { *os << c.file; }

class IconSet : public testing::TestWithParam<IconSetCase> {
protected:
    void SetUp() override {
        bytes_ = readAsset(GetParam().file);
        ASSERT_FALSE(bytes_.empty()) << GetParam().file << " is missing";
        icon_ = parseIcon(bytes_);
    }
    Bytes bytes_;
    IconFile icon_;
};

TEST_P(IconSet, HoldsExactlyTheExpectedSizesAt32Bits) {
    EXPECT_EQ(icon_.reserved, 0u);
    EXPECT_EQ(icon_.type, 1u);
    const auto &want = GetParam().sizes;
    ASSERT_EQ(icon_.images.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        const DirEntry &e = icon_.images[i].entry;
        SCOPED_TRACE("entry " + std::to_string(i));
        EXPECT_EQ(e.width, want[i]);
        EXPECT_EQ(e.height, want[i]);
        EXPECT_EQ(e.planes, 1u);
        EXPECT_EQ(e.bitCount, 32u);
    }
}

// DIB entries (not PNG) for every size: older resource compilers reject PNG.
TEST_P(IconSet, EveryEntryIsAnUncompressedDibFollowingTheLast) {
    std::size_t expectedOffset = kIconDirSize + kDirEntrySize * icon_.images.size();
    for (std::size_t i = 0; i < icon_.images.size(); ++i) {
        const IconImage &img = icon_.images[i];
        const std::size_t s = img.entry.width;
        SCOPED_TRACE("entry " + std::to_string(i) + ", " + std::to_string(s) + " px");
        EXPECT_EQ(img.dib.headerSize, kDibHeaderSize);
        EXPECT_EQ(img.dib.width, static_cast<std::int32_t>(s));
        EXPECT_EQ(img.dib.height, static_cast<std::int32_t>(2 * s));
        EXPECT_EQ(img.dib.planes, 1u);
        EXPECT_EQ(img.dib.bitCount, 32u);
        EXPECT_EQ(img.dib.compression, 0u);
        const std::size_t data = s * s * 4 + maskStride(s) * s;
        EXPECT_EQ(img.dib.sizeImage, data);
        EXPECT_EQ(img.entry.bytes, kDibHeaderSize + data);
        EXPECT_EQ(img.entry.offset, expectedOffset);
        expectedOffset = img.entry.offset + img.entry.bytes;
    }
    EXPECT_EQ(expectedOffset, bytes_.size()) << "entries do not end where the file ends";
}

TEST_P(IconSet, EveryEntryIsTheBlueMonogramWithAMatchingMask) {
    for (const IconImage &img : icon_.images) {
        SCOPED_TRACE(std::to_string(img.entry.width) + " px");
        ASSERT_EQ(img.pixels.size(), std::size_t{img.entry.width} * img.entry.height);
        expectMostlyHue(img, Hue::Blue);
        expectMaskMatchesAlpha(img);
    }
}

INSTANTIATE_TEST_SUITE_P(Assets, IconSet,
                         testing::Values(IconSetCase{"app.ico", {72, 64, 48, 32, 24, 16}},
                                         IconSetCase{"about.ico", {32, 16}},
                                         IconSetCase{"app@2x.ico", {144, 128, 96, 64, 48, 32}},
                                         IconSetCase{"about@2x.ico", {64, 32}}),
                         [](const testing::TestParamInfo<IconSetCase> &tp) { return testName(tp.param.file); });

// ---------------------------------------------------------------------------
// JPEG pictures: the program sizes widgets from these, so the frame size matters.

struct JpegCase {
    const char *file;
    unsigned width, height;
};

void PrintTo(const JpegCase &c, std::ostream *os) { *os << c.file; }

struct JpegFrame {
    bool found = false;
    unsigned marker = 0, width = 0, height = 0;
};

// Walks the marker segments up to the first baseline or progressive frame header.
JpegFrame findFrame(const Bytes &b) {
    std::size_t at = 2;
    while (at + 1 < b.size()) {
        if (b.at(at) != 0xFF)
            return {};
        const unsigned marker = b.at(at + 1);
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // no length field
            at += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            return {}; // image data before any SOF0/SOF2
        if (marker == 0xC0 || marker == 0xC2) {
            // length(2) precision(1) height(2) width(2)
            return {true, marker, be16(b, at + 7), be16(b, at + 5)};
        }
        at += 2 + std::size_t{be16(b, at + 2)};
    }
    return {};
}

void expectJpeg(const std::string &file, unsigned width, unsigned height) {
    const Bytes b = readAsset(file);
    ASSERT_GE(b.size(), 4u) << file << " is missing";
    EXPECT_EQ(b[0], 0xFF);
    EXPECT_EQ(b[1], 0xD8); // SOI
    EXPECT_EQ(b[b.size() - 2], 0xFF);
    EXPECT_EQ(b[b.size() - 1], 0xD9); // EOI: not cut short
    const JpegFrame f = findFrame(b);
    ASSERT_TRUE(f.found) << "no SOF0/SOF2 frame header";
    EXPECT_EQ(f.width, width);
    EXPECT_EQ(f.height, height);
}

class JpegPicture : public testing::TestWithParam<JpegCase> {};

TEST_P(JpegPicture, IsAJpegOfTheExpectedSize) { expectJpeg(GetParam().file, GetParam().width, GetParam().height); }

// The high-DPI twin covers exactly the same place with twice the pixels.
TEST_P(JpegPicture, TwinAt2xIsTwiceTheSize) {
    expectJpeg(at2x(GetParam().file), 2 * GetParam().width, 2 * GetParam().height);
}

const JpegCase kJpegs[] = {
    {"button_wide.jpg", 60, 23},         {"button_wide_hover.jpg", 60, 23}, {"button_narrow.jpg", 40, 23},
    {"button_narrow_hover.jpg", 40, 23}, {"countdown_button.jpg", 60, 23},  {"close.jpg", 14, 13},
    {"close_hover.jpg", 14, 13},         {"minimize.jpg", 14, 13},          {"minimize_hover.jpg", 14, 13},
    {"lanvo_banner.jpg", 68, 41},        {"main_background.jpg", 380, 109}, {"countdown_background.jpg", 366, 166},
};

INSTANTIATE_TEST_SUITE_P(Assets, JpegPicture, testing::ValuesIn(kJpegs),
                         [](const testing::TestParamInfo<JpegCase> &tp) { return testName(tp.param.file); });

// ---------------------------------------------------------------------------
// logo.gif (and its twice-as-large twin): a small palette picture that blends
// into a silver (192,192,192) window.

TEST(Logo, IsASmallPaletteGifOnSilver) {
    for (const auto &[file, scale] : {std::pair{"logo.gif", 1u}, std::pair{"logo@2x.gif", 2u}}) {
        SCOPED_TRACE(file);
        const Bytes b = readAsset(file);
        ASSERT_GE(b.size(), 13u) << file << " is missing";
        const std::string signature(b.begin(), b.begin() + 6);
        EXPECT_TRUE(signature == "GIF89a" || signature == "GIF87a") << signature;
        EXPECT_EQ(le16(b, 6), 64u * scale);
        EXPECT_EQ(le16(b, 8), 56u * scale);
        const unsigned packed = b[10];
        ASSERT_TRUE(packed & 0x80) << "no global colour table";
        const std::size_t colours = std::size_t{2} << (packed & 0x07);
        EXPECT_LE(colours, 16u);
        bool hasSilver = false;
        for (std::size_t i = 0; i < colours; ++i) {
            const std::size_t at = 13 + 3 * i;
            if (b.at(at) == 192 && b.at(at + 1) == 192 && b.at(at + 2) == 192)
                hasSilver = true;
        }
        EXPECT_TRUE(hasSilver) << "(192,192,192) is not in the palette";
        const std::size_t background = b[11];
        ASSERT_LT(background, colours);
        EXPECT_EQ(b.at(13 + 3 * background), 192);
        EXPECT_EQ(b.at(14 + 3 * background), 192);
        EXPECT_EQ(b.at(15 + 3 * background), 192);
    }
}

// ---------------------------------------------------------------------------
// assets.qrc: an icon missing from it is missing from the built program.
// (The pictures are compiled in decoded, from the folder itself: the Qt tests
// compare what is compiled in with every JPEG and GIF there.)

TEST(ResourceList, NamesEveryIconUnderTheAssetsPrefix) {
    const Bytes raw = readAsset("assets.qrc");
    const std::string qrc(raw.begin(), raw.end());
    ASSERT_FALSE(qrc.empty()) << "assets.qrc is missing";
    EXPECT_NE(qrc.find("prefix=\"/assets\""), std::string::npos);
    for (const std::string f : {"tray_idle.ico", "tray_armed.ico", "app.ico", "about.ico"}) {
        for (const std::string &name : {f, at2x(f)}) {
            EXPECT_NE(qrc.find("<file>" + name + "</file>"), std::string::npos) << name << " is not listed";
            EXPECT_FALSE(readAsset(name).empty()) << name << " is listed but missing";
        }
    }
}

// ---------------------------------------------------------------------------
// The program's icon in the hicolor theme, installed under the application
// id: an RGBA PNG at every size the theme's folders promise.

TEST(ThemeIcons, EverySizeIsAnRgbaPngOfThatSize) {
    for (const unsigned size : {16u, 24u, 32u, 48u, 64u, 128u, 256u}) {
        const std::string dir = std::to_string(size) + "x" + std::to_string(size);
        const std::string file = "hicolor/" + dir + "/apps/" ZAX_APP_ID ".png";
        SCOPED_TRACE(file);
        const Bytes b = readAsset(file);
        ASSERT_GE(b.size(), 33u) << file << " is missing";
        const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        EXPECT_TRUE(std::equal(signature.begin(), signature.end(), b.begin()));
        EXPECT_EQ(std::string(b.begin() + 12, b.begin() + 16), "IHDR");
        const auto be32 = [&](std::size_t at) { return (std::uint32_t{be16(b, at)} << 16) | be16(b, at + 2); };
        EXPECT_EQ(be32(16), size);
        EXPECT_EQ(be32(20), size);
        EXPECT_EQ(b[24], 8u); // bits per channel
        EXPECT_EQ(b[25], 6u); // colour type: RGBA, for the rounded corners
    }
}

} // namespace
