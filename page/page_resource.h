#pragma once
// Resource identifiers of the line registration page, shared by page.rc and the code.

#define IDD_LINE_PAGE 104
#define IDS_PAGE_TITLE 101

#define IDC_ABOUT 1001
#define IDC_LINE1_LABEL 1010
#define IDC_LINE2_LABEL 1011
#define IDC_LINE3_LABEL 1012
#define IDC_LINE1_CHECK 1013
#define IDC_LINE2_CHECK 1014
#define IDC_LINE3_CHECK 1015
#define IDC_LINE4_CHECK 1016
#define IDC_NOTE 1017
#define IDC_REGISTER_GROUP 1018
// Line 4's label is the dialog's one unnamed static control.
#define IDC_LINE4_LABEL (-1)
