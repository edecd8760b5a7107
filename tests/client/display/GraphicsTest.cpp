/*
 * Drives the layer's surfaces, colour keys, presenting and palettes on a headless screen and
 * checks the resulting pixels. Drawing calls take handles (a kind and a number), while locks, slot
 * queries and the pixel helpers take a flat slot: 0 is the primary, 1 the back buffer, and created
 * surfaces start at 2. The tests count on first-fit order, so the first surface a test creates is
 * read back as slot 2 and the second as slot 3. The layer's state is shared by all Graphics
 * objects, which is why the fixture resets it around each test and SetUpLayer has to come before
 * surfaces are made.
 */
#include "DisplayFixture.h"

namespace client {

namespace display_test {
namespace {

TEST(SurfaceHandles, SlotsAndHandlesMapBothWays) {
    // No layer is set up here, so the mapping and its range checks must work without one.
    Graphics graphics;
    struct Case {
        SurfaceHandle handle;
        bool valid;
        uint32_t slot;
    };
    // An offscreen number n is slot n + 2, so 65533 is the last valid number (65533 + 2 = 65535).
    // 0xFFFFFFFF + 2 wraps round to 1 in 32 bits, so that case catches a range check made after
    // the addition. For the primary and the back buffer the number is ignored.
    const Case cases[] = {
        {{Primary, 0}, true, 0},
        {{Primary, 77}, true, 0},
        {{BackBuffer, 0}, true, 1},
        {{BackBuffer, 65535}, true, 1},
        {{Offscreen, 0}, true, 2},
        {{Offscreen, 65533}, true, 65535},
        {{Offscreen, 65534}, false, 0},
        {{Offscreen, 0xFFFFFFFF}, false, 0},
        {{3, 0}, false, 0},
        {{0xFFFFFFFF, 0}, false, 0},
    };
    for (const Case& c : cases) {
        // A marker value: a refused handle must leave the output untouched.
        uint32_t slot = 12345;
        EXPECT_EQ(graphics.HandleToSlot(c.handle, &slot), c.valid)
            << c.handle.kind << "/" << c.handle.number;
        EXPECT_EQ(slot, c.valid ? c.slot : 12345u);
    }

    SurfaceHandle handle{Offscreen, 99};
    EXPECT_TRUE(graphics.SlotToHandle(0, &handle));
    EXPECT_EQ(handle.kind, Primary);
    EXPECT_EQ(handle.number, 99u);  // left as it was
    EXPECT_TRUE(graphics.SlotToHandle(65535, &handle));
    EXPECT_EQ(handle.kind, Offscreen);
    EXPECT_EQ(handle.number, 65533u);
    EXPECT_FALSE(graphics.SlotToHandle(65536, &handle));
    // A slot past the end is reported as not free, so a false answer does not by itself mean that
    // a surface is there.
    EXPECT_FALSE(graphics.IsSurfaceSlotFree(65536));
    EXPECT_FALSE(graphics.IsPaletteSlotFree(70000));
}

using GraphicsTest = DisplayTest;

TEST_F(GraphicsTest, SetUpNeedsBothHandlesAndRunsOnce) {
    // Each handle is left out in turn; either one missing must stop the set-up, and the failed
    // tries must not use up the one set-up that succeeds below.
    Graphics::SetWindow(testsupport::HeadlessApplication(), nullptr);
    EXPECT_FALSE(graphics_.Initialize());
    Graphics::SetWindow(nullptr, testsupport::HeadlessWindow());
    EXPECT_FALSE(graphics_.Initialize());
    EXPECT_FALSE(graphics_.Present());  // nothing was set up

    Graphics::SetWindow(testsupport::HeadlessApplication(), testsupport::HeadlessWindow());
    SetUpLayer();
    EXPECT_FALSE(graphics_.Initialize());  // already set up

    // Later constructions leave the layer alone: the surface made here stays.
    SurfaceHandle made;
    ASSERT_TRUE(graphics_.CreateBlankSurface(&made, 8, 8));
    // The window is recorded by now, so these constructors have what they need to set up. If one
    // of them did, slot 2 would come back empty.
    for (int i = 0; i < 100; ++i) {
        Graphics another;
    }
    EXPECT_FALSE(graphics_.IsSurfaceSlotFree(2));
}

TEST_F(GraphicsTest, SlotsAreTakenFirstFitAndFreedByRelease) {
    SetUpLayer();
    uint32_t slot = 0;
    ASSERT_TRUE(graphics_.FindFreeSurfaceSlot(&slot));
    EXPECT_EQ(slot, 2u);

    SurfaceHandle a, b, c;
    ASSERT_TRUE(graphics_.CreateBlankSurface(&a, 4, 4));
    ASSERT_TRUE(graphics_.CreateBlankSurface(&b, 4, 4));
    ASSERT_TRUE(graphics_.CreateBlankSurface(&c, 4, 4));
    EXPECT_EQ(a.number, 0u);
    EXPECT_EQ(b.number, 1u);
    EXPECT_EQ(c.number, 2u);

    // This opens a gap at slot 3 between two taken slots; first fit must fill it before going on
    // to slot 5.
    EXPECT_TRUE(graphics_.ReleaseSurface(b));
    EXPECT_FALSE(graphics_.ReleaseSurface(b));  // already empty
    SurfaceHandle again;
    // A size other than 4 x 4 shows that slot 3 holds the new surface and not the one released.
    ASSERT_TRUE(graphics_.CreateBlankSurface(&again, 16, 2));
    EXPECT_EQ(again.number, 1u);
    int32_t w = 0, h = 0;
    EXPECT_TRUE(graphics_.GetSurfaceSize(3, &w, &h));
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 2);

    EXPECT_FALSE(graphics_.CreateSurface(3, 4, 4));  // taken
    EXPECT_FALSE(graphics_.CreateSurface(70000, 4, 4));
    EXPECT_FALSE(graphics_.CreateSurface(100, 0, 4));  // no such surface
    EXPECT_TRUE(graphics_.IsSurfaceSlotFree(100));
    // The back buffer cannot be released by itself; it goes with the primary.
    EXPECT_FALSE(graphics_.ReleaseSurface({BackBuffer, 0}));
    EXPECT_FALSE(graphics_.ReleaseSurface({Offscreen, 65534}));
}

TEST_F(GraphicsTest, InvalidHandlesAndEmptySlotsFailEveryOperation) {
    SetUpLayer();
    // Three ways to be bad: a number past the last slot, an unknown kind, and a well-formed handle
    // whose slot (502) is empty.
    const SurfaceHandle bad[] = {{Offscreen, 65534}, {3, 0}, {Offscreen, 500}};
    const SurfaceHandle good{BackBuffer, 0};
    for (const SurfaceHandle& h : bad) {
        // Marker values, to show that a failed DuplicateSurface writes no handle.
        SurfaceHandle out{7, 7};
        EXPECT_FALSE(graphics_.Clear(h));
        EXPECT_FALSE(graphics_.Blit(0, 0, h, nullptr, good, 0));
        EXPECT_FALSE(graphics_.Blit(0, 0, good, nullptr, h, 0));
        EXPECT_FALSE(graphics_.SetColorKey(h, 1));
        EXPECT_FALSE(graphics_.DuplicateSurface(h, &out));
        EXPECT_FALSE(graphics_.DrawText(h, 0, 0, "x"));
        EXPECT_FALSE(graphics_.ReleaseSurface(h));
        EXPECT_EQ(out.kind, 7u);
    }
    EXPECT_FALSE(graphics_.LockSurface(500));
    EXPECT_FALSE(graphics_.UnlockSurface(500));
    EXPECT_FALSE(graphics_.LockSurface(70000));
    uint32_t free = 0;
    ASSERT_TRUE(graphics_.FindFreeSurfaceSlot(&free));
    EXPECT_EQ(free, 2u);  // no failed operation made a surface
}

TEST_F(GraphicsTest, BlitsCopyWhatFitsAndRefuseTheRest) {
    SetUpLayer();
    SurfaceHandle dst, src;
    ASSERT_TRUE(graphics_.CreateBlankSurface(&dst, 10, 10));
    ASSERT_TRUE(graphics_.CreateBlankSurface(&src, 4, 4));
    // Background and dots are all non-zero, so each source pixel that is copied shows up against
    // the target's 0. The differing corners 1 and 2 later show the picture's position.
    Paint(3, 7, {{0, 0, 1}, {3, 3, 2}});

    struct Case {
        int32_t x, y;
        bool withRect;
        Rect rect;
        bool drawn;
        const char* what;
    };
    // The source is 4 x 4 and the target 10 x 10: at x = 6 it ends exactly at the edge (6 + 4 =
    // 10), at x = 7 it would need column 10. Right and bottom of a rectangle are exclusive, so {3,
    // 3, 4, 4} is one pixel. A blit that does not fit is dropped whole, not clipped.
    const Case cases[] = {
        {6, 6, false, {}, true, "whole source in the corner"},
        {7, 6, false, {}, false, "one column sticks out on the right"},
        {6, 7, false, {}, false, "one row sticks out at the bottom"},
        {-1, 0, false, {}, false, "negative x"},
        {0, -1, false, {}, false, "negative y"},
        {9, 9, true, {3, 3, 4, 4}, true, "one pixel in the last corner"},
        {0, 0, true, {2, 2, 5, 4}, false, "rectangle outside the source"},
        {0, 0, true, {2, 2, 2, 4}, false, "empty rectangle"},
    };
    for (const Case& c : cases) {
        Paint(2, 0, {});
        // Blit returns true even when it draws nothing, so only the pixels can tell whether the
        // copy took place.
        EXPECT_TRUE(graphics_.Blit(c.x, c.y, dst, c.withRect ? &c.rect : nullptr, src, 0))
            << c.what;
        int changed = 0;
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 10; ++x) {
                changed += PixelAt(2, x, y) != 0;
            }
        }
        EXPECT_EQ(changed > 0, c.drawn) << c.what;
    }
    Paint(2, 0, {});
    graphics_.Blit(6, 6, dst, nullptr, src, 0);
    EXPECT_EQ(PixelAt(2, 6, 6), 1);
    EXPECT_EQ(PixelAt(2, 9, 9), 2);
    EXPECT_EQ(PixelAt(2, 7, 7), 7);
}

TEST_F(GraphicsTest, ColourKeysSkipOnlyTheSourcesKey) {
    SetUpLayer();
    SurfaceHandle dst, keyed254, keyed0;
    ASSERT_TRUE(graphics_.CreateBlankSurface(&dst, 3, 1));
    ASSERT_TRUE(graphics_.CreateBlankSurface(&keyed254, 3, 1));
    ASSERT_TRUE(graphics_.CreateBlankSurface(&keyed0, 3, 1));
    // The sources hold 254, 0, 9 and 0, 254, 9. Each contains the other's key as an ordinary
    // colour, so a fixed transparent index in Blit would fail one of them.
    Paint(3, 254, {{1, 0, 0}, {2, 0, 9}});
    Paint(4, 0, {{1, 0, 254}, {2, 0, 9}});
    ASSERT_TRUE(graphics_.SetColorKey(keyed254, 254));
    ASSERT_TRUE(graphics_.SetColorKey(keyed0, 0));
    // Starts at 1 so that reading 0 proves the key was written; key 0 is a real key, distinct from
    // having none.
    uint8_t key = 1;
    EXPECT_TRUE(graphics_.GetColorKey(keyed0, &key));
    EXPECT_EQ(key, 0);
    EXPECT_FALSE(graphics_.GetColorKey(dst, &key));  // no key given

    struct Case {
        SurfaceHandle source;
        uint8_t useKey;
        std::array<uint8_t, 3> expected;
    };
    // The target is filled with 50, which shows through where a pixel was skipped. For keyed254
    // with the flag on, 254 is skipped and leaves 50, while 0 and 9 are copied; with the flag off,
    // 254 is copied too.
    const Case cases[] = {
        {keyed254, 1, {50, 0, 9}},
        {keyed254, 0, {254, 0, 9}},
        {keyed0, 1, {50, 254, 9}},
        {keyed0, 0, {0, 254, 9}},
    };
    for (const Case& c : cases) {
        Paint(2, 50, {});
        EXPECT_TRUE(graphics_.Blit(0, 0, dst, nullptr, c.source, c.useKey));
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(PixelAt(2, x, 0), c.expected[x]) << "key flag " << int{c.useKey};
        }
    }
}

TEST_F(GraphicsTest, PresentMethodsAndRefusals) {
    EXPECT_FALSE(graphics_.Present());  // no primary yet
    SetUpLayer();
    for (int32_t refused : {2, -1, 4, 1000}) {
        EXPECT_FALSE(graphics_.SetPresentMethod(refused));
    }
    // The default copies the back buffer to the primary.
    Paint(1, kRed, {});
    EXPECT_TRUE(graphics_.Present());
    EXPECT_EQ(PixelAt(0, 0, 0), kRed);
    EXPECT_EQ(PixelAt(1, 0, 0), kRed);
    EXPECT_EQ(Shown(639, 479), 0xFF0000u);

    // A flip exchanges the two pictures.
    ASSERT_TRUE(graphics_.SetPresentMethod(PresentFlip));
    EXPECT_FALSE(graphics_.SetPresentMethod(2));  // keeps the flip
    // The primary still holds kRed from the copy above. After the flip it shows 254 and the back
    // buffer has kRed, which a plain copy could not produce.
    Paint(1, 254, {});
    EXPECT_TRUE(graphics_.Present());
    EXPECT_EQ(PixelAt(0, 0, 0), 254);
    EXPECT_EQ(PixelAt(1, 0, 0), kRed);
    EXPECT_EQ(Shown(0, 0), 0x00FF00u);

    ASSERT_TRUE(graphics_.SetPresentMethod(PresentBlit));
    // Copies back the kRed that the flip moved into the back buffer.
    EXPECT_TRUE(graphics_.Present());
    EXPECT_EQ(PixelAt(0, 0, 0), kRed);

    ASSERT_TRUE(graphics_.Clear({Primary, 0}));
    EXPECT_EQ(PixelAt(0, 5, 5), 0);
}

TEST_F(GraphicsTest, LocksGiveThePixelsAndRefuseTwice) {
    SetUpLayer();
    SurfaceHandle s;
    ASSERT_TRUE(graphics_.CreateBlankSurface(&s, 5, 3));
    ASSERT_TRUE(graphics_.LockSurface(2));
    // Copied by value, so later calls that change the layer's shared description do not alter d.
    const SurfaceDescription d = Graphics::GetSurfaceDescription();
    EXPECT_EQ(d.size, 108u);
    EXPECT_EQ(d.width, 5);
    EXPECT_EQ(d.height, 3);
    EXPECT_GE(d.pitch, 5);
    EXPECT_NE(d.pixels, nullptr);
    EXPECT_FALSE(graphics_.LockSurface(2));
    // A locked surface takes no blit.
    SurfaceHandle other;
    ASSERT_TRUE(graphics_.CreateBlankSurface(&other, 1, 1));
    d.pixels[0] = 3;
    // Filled with 8, so a blit that got through would replace the 3 just written at (0, 0). The
    // blit still returns true; the final pixel shows that nothing was drawn and that the write
    // through the pointer reached the surface.
    EXPECT_TRUE(graphics_.FillSurface(other, 8));
    EXPECT_TRUE(graphics_.Blit(0, 0, s, nullptr, other, 0));
    EXPECT_TRUE(graphics_.UnlockSurface(2));
    EXPECT_EQ(PixelAt(2, 0, 0), 3);
}

TEST_F(GraphicsTest, ReleaseAllEmptiesEverythingOnce) {
    SetUpLayer();
    SurfaceHandle s;
    ASSERT_TRUE(graphics_.CreateBlankSurface(&s, 2, 2));
    EXPECT_TRUE(graphics_.ReleaseAll());
    for (uint32_t slot : {0u, 1u, 2u}) {
        EXPECT_TRUE(graphics_.IsSurfaceSlotFree(slot));
    }
    EXPECT_TRUE(graphics_.IsPaletteSlotFree(0));
    EXPECT_FALSE(graphics_.ReleasePalette(0));
    // With nothing left to release, the second call reports failure.
    EXPECT_FALSE(graphics_.ReleaseAll());
    EXPECT_FALSE(graphics_.Present());
    EXPECT_FALSE(graphics_.CreateBlankSurface(&s, 2, 2));
    // The layer counts as set up: later constructions do not start again.
    Graphics later;
    EXPECT_TRUE(graphics_.IsSurfaceSlotFree(0));
}

TEST_F(GraphicsTest, ReleasingThePrimaryTakesItsBackBufferAlong) {
    SetUpLayer();
    EXPECT_TRUE(graphics_.ReleaseSurface({Primary, 0}));
    EXPECT_TRUE(graphics_.IsSurfaceSlotFree(1));
    EXPECT_FALSE(graphics_.Clear({BackBuffer, 0}));
    // The screen palette cannot be made again without a primary.
    uint32_t slot = 0;
    EXPECT_FALSE(graphics_.CreateScreenPalette(&slot, "dat/0000"));
}

TEST_F(GraphicsTest, MissingOrShortSetupPaletteIsBlack) {
    // The first round has no palette file, as the folder is fresh; the second has one that is cut
    // short.
    for (bool writeShort : {false, true}) {
        if (writeShort) {
            Bytes shortFile = MakePaletteFile(TestColors());
            // A full table is 1024 bytes after the 54 header bytes, so this one lacks its last 24.
            // The entry for kRed lies well inside what remains, so black on screen means that a
            // short table is dropped whole, not used in part.
            shortFile.resize(54 + 1000);
            WriteFile("dat/0000", shortFile);
        }
        SetUpLayer(false);
        Paint(1, kRed, {});
        graphics_.Present();
        EXPECT_EQ(Shown(10, 10), 0u);
        graphics_.SaveScreenshot("shot.bmp");
        const Bytes shot = ReadFile("shot.bmp");
        // 54 header bytes + 1024 table bytes + 640 * 480 pixels = 308278.
        ASSERT_EQ(shot.size(), 308278u);
        EXPECT_EQ(Bytes(shot.begin() + 54, shot.begin() + 1078), Bytes(1024, 0));
        // Initialize refuses a second set-up, so the next round needs a reset layer.
        Graphics::ResetLayer();
    }
}

TEST_F(GraphicsTest, PaletteFilesRecolourWhatIsAlreadyLoaded) {
    SetUpLayer();
    // The two pixels are indices into the screen palette: kRed shows as pure red, and 200 as grey
    // level 0xC8.
    WriteFile("picture.bmp", MakeBmp(2, 1, 8, Bytes{kRed, 200}, TestColors()));
    SurfaceHandle picture;
    ASSERT_TRUE(graphics_.LoadBitmap(&picture, "picture.bmp"));
    ASSERT_TRUE(graphics_.Blit(0, 0, {BackBuffer, 0}, nullptr, picture, 0));
    graphics_.Present();
    EXPECT_EQ(Shown(0, 0), 0xFF0000u);
    EXPECT_EQ(Shown(1, 0), 0xC8C8C8u);

    std::vector<Rgb> grey(256);
    // 76 is 0x4C, the value expected on screen below. The entries not named here are black.
    grey[kRed] = {76, 76, 76};
    grey[200] = {1, 2, 3};
    WriteFile("dat/Graypal", MakePaletteFile(grey));
    EXPECT_TRUE(graphics_.LoadScreenPalette("dat/Graypal"));
    graphics_.Present();
    EXPECT_EQ(Shown(0, 0), 0x4C4C4Cu);
    EXPECT_EQ(Shown(1, 0), 0x010203u);
    EXPECT_EQ(PixelAt(2, 0, 0), kRed);  // the indices stay

    // A missing palette file keeps the colours and still succeeds.
    EXPECT_TRUE(graphics_.LoadScreenPalette("dat/none"));
    graphics_.Present();
    EXPECT_EQ(Shown(0, 0), 0x4C4C4Cu);
}

}  // namespace
}  // namespace display_test

}  // namespace client
