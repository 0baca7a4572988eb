// The tray icon's hint, cut into the notification record's 64-character tip: always terminated,
// always the start of the hint, at most 63 characters, and never half a character.
#include "fuzz/FuzzInput.h"
#include "tests/fakes/FakePlatform.h"
#include "tray/WTaskBar.h"

#include <QIcon>
#include <QPixmap>
#include <algorithm>
#include <iterator>
#include <type_traits>

namespace {

FakePlatform* fake = nullptr;
QObject* owner = nullptr;
TWinTaskbar* taskbar = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::startOffscreenApplication(argc, argv);
    fake = new FakePlatform;
    owner = new QObject;
    taskbar = new TWinTaskbar(owner, fake->platform);
    QPixmap image(16, 16);
    image.fill(Qt::red);
    taskbar->setIcon(QIcon(image));
    taskbar->setShowIcon(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString hint = fuzz::utf16Text(data, size);
    const bool changed = hint != taskbar->Hint();
    fake->notifyArea.calls.clear();

    taskbar->setHint(hint);

    FUZZ_CHECK(taskbar->Hint() == hint);
    FUZZ_CHECK(fake->notifyArea.calls.size() == (changed ? 1u : 0u));
    if (!changed)
        return 0;
    const NOTIFYICONDATA& record = fake->notifyArea.calls.back().data;
    FUZZ_CHECK(record.hIcon != nullptr);
    constexpr qsizetype Capacity = std::extent_v<decltype(NOTIFYICONDATA::szTip)>;
    FUZZ_CHECK(record.szTip[Capacity - 1] == u'\0');
    // Read as stored, up to the first zero as the notification area does (fromUtf16 would take a
    // leading U+FEFF or U+FFFE for a byte-order mark).
    const auto* end = std::find(std::begin(record.szTip), std::end(record.szTip), u'\0');
    const QString tip = QStringView(record.szTip, end - std::begin(record.szTip)).toString();
    const qsizetype zero = hint.indexOf(QChar(u'\0'));
    const QString expected = zero < 0 ? hint : hint.left(zero);
    FUZZ_CHECK(expected.startsWith(tip));
    FUZZ_CHECK(tip.size() == std::min(expected.size(), Capacity - 1) ||
               (tip.size() == Capacity - 2 && hint.at(Capacity - 2).isHighSurrogate()));
    // A pair of surrogates is never cut in two.
    FUZZ_CHECK(tip.size() == expected.size() || !tip.back().isHighSurrogate() ||
               !expected.at(tip.size()).isLowSurrogate());
    return 0;
}
