#pragma once

// Web addresses fixed when the program is built (CMake cache variables
// PARLANDO_HOME_PAGE and PARLANDO_GUIDE_PAGE).
#ifndef PARLANDO_HOME_PAGE
#define PARLANDO_HOME_PAGE "https://parlando.example.org/"
#endif
#ifndef PARLANDO_GUIDE_PAGE
#define PARLANDO_GUIDE_PAGE "https://parlando.example.org/guide/recording.html"
#endif

// The maker's home page: shown in the window caption, opened by the logo
// button, and printed by the encode job.
inline constexpr const char* HomePageAddress = PARLANDO_HOME_PAGE;
// A page on preparing a recording, opened by button 1012.
inline constexpr const char* GuidePageAddress = PARLANDO_GUIDE_PAGE;
