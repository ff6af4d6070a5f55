#include "app/win32/window_font.h"

#include "app/form_layout.h"
#include "base/utf16.h"

namespace marksend::win32 {

namespace {

// Whether the face of that name is installed (not a substitute) and has a
// glyph for the Thai letter ko kai.
bool CarriesThai(const std::wstring& family) {
  const Font font(CreateFontW(-16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                              OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                              family.c_str()));
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc || !font) return false;
  const HGDIOBJ old = SelectObject(dc, font.get());
  wchar_t face[LF_FACESIZE] = {};
  GetTextFaceW(dc, LF_FACESIZE, face);
  WORD glyph = 0xFFFF;
  const bool found = lstrcmpiW(face, family.c_str()) == 0 &&
                     GetGlyphIndicesW(dc, L"\u0E01", 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) == 1 &&
                     glyph != 0xFFFF;
  SelectObject(dc, old);
  DeleteDC(dc);
  return found;
}

std::wstring ChooseFamily() {
  for (const std::string_view family : form::kFontFamilies)
    if (CarriesThai(Utf8ToWide(family))) return Utf8ToWide(family);
  return Utf8ToWide(form::kFontFamilies[0]);  // the system's substitute then has to do
}

}  // namespace

const std::wstring& WindowFontFamily() {
  static const std::wstring family = ChooseFamily();
  return family;
}

Font CreateWindowFont(int pixels, BYTE charset) {
  return Font(CreateFontW(-pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, charset, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, WindowFontFamily().c_str()));
}

}  // namespace marksend::win32
