#include "core/Archive.h"
#include "richtext/Rtf.h"
#include "strip/StripPageSet.h"
#include "strip/TextConversion.h"

#include <QTextDocument>
#include <gtest/gtest.h>

using namespace glint;

namespace {

QByteArray written(const StripPageSet& set)
{
    ArchiveWriter w;
    set.write(w);
    return w.data();
}

} // namespace

// A KV1300-I set keeps only its document for text pages: a reload converts the text again
// and gives every page back its own effect, speed and dwell by position.
class StripPageSetKv1300Reload : public ::testing::TestWithParam<int> {};

TEST_P(StripPageSetKv1300Reload, TextPagesAreRebuiltAndKeepTheirAttributes)
{
    const int textMode = GetParam();
    StripPageSet set;
    set.setScreen(3, 64, 16, 0);
    set.applyNewSetEditorDefaults();
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("ABCDEFGH\nIJKLMNOP\nQRSTUVWX"));
    StripEditorSettings s = set.editor;
    s.textMode = textMode;
    s.singleLine = 0;
    ASSERT_TRUE(convertText(set, doc, s).ok);
    ASSERT_TRUE(richtext::saveRtfFile(set.documentPath(), doc).ok);
    ASSERT_GE(set.pages().size(), 2u);
    for (size_t i = 0; i < set.pages().size(); ++i)
        ASSERT_TRUE(set.setPageTiming({int(i)}, PageTiming{int(2 + i), int(11 + i), int(50 + i)}));
    const QByteArray first = written(set);

    StripPageSet loaded;
    loaded.setScreen(3, 64, 16, 0);
    ArchiveReader r(first);
    ASSERT_TRUE(loaded.read(r)) << r.error().toStdString();
    ASSERT_EQ(loaded.pages().size(), set.pages().size());
    for (size_t i = 0; i < set.pages().size(); ++i) {
        EXPECT_EQ(loaded.pages()[i].kind, set.pages()[i].kind) << i;
        EXPECT_EQ(loaded.pages()[i].content, set.pages()[i].content) << i;
        // Text page images are not stored for this card; the reload draws them again.
        EXPECT_EQ(loaded.pages()[i].imageData, set.pages()[i].imageData) << i;
        EXPECT_EQ(loaded.pages()[i].effect, 2 + i) << i;
        EXPECT_EQ(loaded.pages()[i].speed, 11 + i) << i;
        EXPECT_EQ(loaded.pages()[i].dwell, 50 + i) << i;
    }
    EXPECT_EQ(written(loaded), first);
}

INSTANTIATE_TEST_SUITE_P(TextModes, StripPageSetKv1300Reload, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? "fontLibrary" : "graphics"; });
