// The about dialog of "_О программе".
//
// showDiaAbout makes a new about dialog without a parent (name, version,
// website, authors, comments), runs it modally and destroys it when it is
// closed by its button, its window or Escape.  Nothing fails.
#pragma once

namespace raz {

inline constexpr const char* kAboutName = "Разрядия";
inline constexpr const char* kAboutVersion = "0.9";
inline constexpr const char* kAboutWebsite = "mirvel.ru";
inline constexpr const char* kAboutAuthors[] = {"Петров П.П.", "Соколова А.В.", "Лебедев Д.С."};
inline constexpr const char* kAboutComments =
    "Первая из серии программ ООО «Мирвель» по имитационному моделированию основных "
    "принципов работы нейроцентров";

void showDiaAbout();

}  // namespace raz
