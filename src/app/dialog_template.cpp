/*
 * Holds the main window's template as constant tables. kControls gives each control's kind,
 * caption and rectangle in dialog units, in creation order. kControlTexts gives screen-reader
 * names and the caption of a labelling control. kTabOrder gives the keyboard order by ID. The
 * accessors hand out spans over these tables, which live for the whole program, and MulDivRound
 * rounds each edge of the dialog-unit to pixel mapping.
 */
#include "app/dialog_template.h"


namespace {

using K = ControlKind;

// The scale above the quality slider, which labels it.
constexpr const char* kQualityScale = "0  1  2  3  4  5  6  7  8  9  10";

// Controls with an x of 220 or more fall into the player half (InPlayerHalf). The quality scale
// label shares the kQualityScale pointer that kControlTexts names as a label.
constexpr ControlSpec kControls[] = {
    {1011, K::ColorButton, "파일 폴더 및 이름 설정", 5, 45, 104, 15},
    {1027, K::ColorButton, "지정된 파일을 지우기", 5, 65, 104, 15},
    {1000, K::ColorButton, "녹음 시작", 5, 84, 104, 16},
    {1001, K::ColorButton, "녹음 정지 및 녹음된 파일 저장", 5, 104, 104, 15},
    {-1, K::GroupBox, "환경설정", 4, 158, 106, 55},
    {-1, K::GroupBox, "채널", 7, 170, 31, 39},
    {1002, K::CheckBox, "모노", 11, 182, 25, 12},
    {1003, K::CheckBox, "스테", 11, 196, 25, 10},
    {-1, K::GroupBox, "bit 수", 40, 169, 31, 40},
    {1005, K::CheckBox, "8", 47, 181, 18, 11},
    {1006, K::CheckBox, "16", 47, 194, 21, 10},
    {-1, K::GroupBox, "샘플링", 73, 163, 33, 46},
    {1004, K::CheckBox, "44k", 79, 173, 22, 10},
    {1007, K::CheckBox, "22k", 79, 186, 23, 9},
    {1008, K::CheckBox, "11k", 79, 198, 25, 9},
    {-1, K::GroupBox, "Ogg 생성기", 113, 114, 103, 102},
    {1010, K::ColorButton, "녹음된 파일을 Ogg로", 117, 174, 96, 16},
    {1015, K::ColorButton, "Ogg 바꾼 WAV는 지우기", 117, 194, 96, 16},
    {-1, K::Static, kQualityScale, 121, 126, 92, 8},
    {1026, K::WheelLockSlider, "", 116, 136, 99, 17},
    {1022, K::Edit, "", 137, 157, 23, 12},
    {-1, K::GroupBox, "녹음 전 준비 사항", 113, 60, 103, 31},
    {-1, K::Static, "녹음 시간 : ", 123, 98, 37, 10},
    {1012, K::ColorButton, "녹음전 준비사항 보러가기", 118, 73, 94, 14},
    {1016, K::LogoButton, "", 58, 5, 107, 33},
    {1025, K::ReadOnlyEdit, "", 158, 44, 21, 14},
    {-1, K::Static, "CPU 사용량 : ", 115, 47, 44, 8},
    {1030, K::ReadOnlyEdit, "", 160, 95, 41, 14},
    {1031, K::ReadOnlyEdit, "", 188, 155, 25, 15},
    {-1, K::Static, "음질 : ", 116, 159, 19, 12},
    {-1, K::Static, "완료율 : ", 162, 159, 25, 11},
    {1032, K::MixerFader, "", 5, 263, 73, 13},
    {1033, K::MixerFader, "", 85, 263, 68, 13},
    {1013, K::MixerSwitch, "마이크 음소거", 160, 254, 59, 12},
    {1034, K::MixerSwitch, "소리 음소거", 160, 268, 52, 11},
    {-1, K::GroupBox, "녹음 소리 조절", 3, 253, 76, 25},
    {-1, K::GroupBox, "시스템 소리 조절", 82, 253, 74, 26},
    {1035, K::Edit, "", 26, 230, 32, 14},
    {1036, K::Edit, "", 77, 230, 31, 14},
    {1037, K::Edit, "", 132, 230, 28, 14},
    {1038, K::Edit, "", 180, 230, 33, 14},
    {-1, K::Static, "타이틀", 3, 232, 21, 10},
    {-1, K::Static, "연도", 60, 232, 14, 11},
    {-1, K::Static, "만든이", 110, 232, 22, 10},
    {-1, K::Static, "장르", 163, 232, 15, 10},
    {-1, K::GroupBox, "Ogg 파일 태그 설정", 1, 219, 215, 31},
    {1040, K::ListView, "", 3, 283, 213, 50},
    {1041, K::ColorButton, "열기", 220, 317, 44, 15},
    {1042, K::ColorButton, "재생/일시정지", 267, 317, 117, 15},
    {1044, K::CheckBox, "한 개 반복", 436, 319, 41, 12},
    {1045, K::WheelLockSlider, "", 278, 0, 152, 15},
    {1046, K::ColorButton, "목록제거", 386, 317, 45, 15},
    {1047, K::ReadOnlyEdit, "", 433, 1, 45, 13},
    {1051, K::PushLikeCheckBox, "재생기", 188, 44, 27, 15},
    {1055, K::ColorButton, "녹음 일시정지/다시 시작", 5, 123, 104, 15},
    {1056, K::BlackFrame, "", 221, 16, 257, 299},
    {1057, K::ColorButton, "크게", 220, 2, 26, 13},
    {1058, K::ColorButton, "작게", 248, 2, 26, 13},
    {1061, K::CheckBox, "자동정지", 5, 143, 42, 10},
    {1062, K::Edit, "", 49, 142, 19, 12},
    {1063, K::Edit, "", 80, 142, 19, 12},
    {-1, K::Static, "분", 69, 144, 9, 12},
    {-1, K::Static, "초", 101, 144, 9, 11},
};

// Labels are matched by caption. A caption changed in kControls must be changed here as well, or
// the two no longer match.
constexpr ControlText kControlTexts[] = {
    {1016, "홈페이지 열기", nullptr},
    {1002, "채널: 모노", nullptr},
    {1003, "채널: 스테레오", nullptr},
    {1005, "bit 수: 8", nullptr},
    {1006, "bit 수: 16", nullptr},
    {1004, "샘플링: 44k", nullptr},
    {1007, "샘플링: 22k", nullptr},
    {1008, "샘플링: 11k", nullptr},
    {1025, "CPU 사용량", "CPU 사용량 : "},
    {1030, "녹음 시간", "녹음 시간 : "},
    {1026, "음질", kQualityScale},
    {1022, "음질", "음질 : "},
    {1031, "완료율", "완료율 : "},
    {1062, "자동정지 분", "분"},
    {1063, "자동정지 초", "초"},
    {1035, "타이틀", "타이틀"},
    {1036, "연도", "연도"},
    {1037, "만든이", "만든이"},
    {1038, "장르", "장르"},
    {1032, "녹음 소리 조절", "녹음 소리 조절"},
    {1033, "시스템 소리 조절", "시스템 소리 조절"},
    {1040, "재생 목록", nullptr},
    {1045, "재생 위치", nullptr},
    {1047, "재생 시간", nullptr},
    {1056, "동영상 화면", nullptr},
};

// Every ID of kControls except 1056, the black frame, appears here once.
constexpr int kTabOrder[] = {
    1016,                                                  // the logo
    1011, 1027, 1000, 1001, 1055, 1061, 1062, 1063,        // left column
    1002, 1003, 1005, 1006, 1004, 1007, 1008,              // its three format groups
    1025, 1051, 1012, 1030, 1026, 1022, 1031, 1010, 1015,  // right column
    1035, 1036, 1037, 1038,                                // tags
    1032, 1033, 1013, 1034,                                // mixer
    1040,                                                  // playlist
    1057, 1058, 1045, 1047,                                // player half: top row
    1041, 1042, 1046, 1044,                                // and bottom row
};

// MulDiv: the product divided with rounding half away from zero.
int MulDivRound(int value, int numerator, int denominator)
{
    // The product is taken in 64 bits, so value times numerator cannot overflow int. Adding or
    // subtracting half before the truncating division rounds halves away from zero. For example, 1
    // with 12/8 gives (12+4)/8 = 2, and -1 with 7/4 gives (-7-2)/4 = -2.
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

}  // namespace

const DialogTemplate& MainDialogTemplate()
{
    // Built on the first call; the reference stays valid to the end of the program. It holds
    // template ID 102, a size of 482 by 335 dialog units, then font, point size, caption and
    // controls.
    static const DialogTemplate t{102, 482, 335, "굴림", 9, "Parlando", kControls};
    return t;
}

std::span<const ControlText> MainDialogControlTexts()
{
    return kControlTexts;
}

std::span<const int> MainDialogTabOrder()
{
    return kTabOrder;
}

int DialogUnitsToPixelsX(int du)
{
    // 7 pixels per 4 units across: 5 units give (35 + 2) / 4 = 9 pixels.
    return MulDivRound(du, 7, 4);
}

int DialogUnitsToPixelsY(int du)
{
    // 12 pixels per 8 units down: 45 units give (540 + 4) / 8 = 68 pixels.
    return MulDivRound(du, 12, 8);
}

QRect DialogUnitsToPixels(int x, int y, int cx, int cy)
{
    const int left = DialogUnitsToPixelsX(x);
    const int top = DialogUnitsToPixelsY(y);
    // The far edges are converted on their own and the size is taken as the difference. For x 11
    // and cx 25, left is 19, right is (252 + 2) / 4 = 63, and width is 44.
    const int right = DialogUnitsToPixelsX(x + cx);
    const int bottom = DialogUnitsToPixelsY(y + cy);
    return QRect(left, top, right - left, bottom - top);
}
