#pragma once
// Resource identifiers of the continue dialog; read by the resource compiler as well as C++.

#define IDD_VERTEK_CONTINUE 2100
#define IDC_CONTINUE_ICON 2101
#define IDC_CONTINUE_ERROR_CAPTION 2102
#define IDC_CONTINUE_MESSAGE 2103
#define IDC_CONTINUE_FILE_CAPTION 2104
#define IDC_CONTINUE_FILE_NAME 2105
#define IDC_CONTINUE_SIZE_DATE 2106
#define IDC_CONTINUE_QUESTION 2107
// "&Si" and "&No" are the standard IDYES (6) and IDNO (7).
#define IDC_CONTINUE_YES_TO_ALL 2108
