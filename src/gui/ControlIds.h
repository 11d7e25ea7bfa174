#pragma once
// Identifiers of the main window's controls, its window class and its private message: the
// window sets them and the programs that drive it find its controls by them. Every control is
// a child of the main window; a file-name or folder box is an edit and, at its right, its
// browse button, whose ID is the edit's plus one. Read by the resource compiler as well as C++.

#define VERTEK_WINDOW_CLASS L"Vertek para Bovira"

// The program's icon.
#define IDI_VERTEK 1

#define IDC_LABEL3 101  // "Para importar bases de datos ..."
#define IDC_LABEL4 102  // "1.-"
#define IDC_LABEL5 103  // "Seleccione la ficha ..."

#define IDC_PC 110  // the page control

// Page 0: RAK file.
#define IDC_LABEL1 111
#define IDC_FNRAK 112
#define IDC_FNRAK_BUTTON 113
// Page 1: Quarmel directory.
#define IDC_LABEL2 121
#define IDC_DEQUARMEL 122
#define IDC_DEQUARMEL_BUTTON 123
// Page 2: container to update.
#define IDC_LABEL10 131
#define IDC_FNZ 132
#define IDC_FNZ_BUTTON 133

#define IDC_LABEL6 140  // "2.-"
#define IDC_LABEL7 141
#define IDC_L2 142  // "&Ubicación de la base de datos a crear:"
#define IDC_FNTLD 143
#define IDC_FNTLD_BUTTON 144

#define IDC_LABEL8 150  // "3.-"
#define IDC_LABEL9 151
#define IDC_BITBTN1 160  // "&Importar"
#define IDC_BITBTN2 161  // "&Cerrar"

#define IDC_PB 170  // the progress bar

// The private message between the window, a second instance and a host (wParam: its code).
#define VERTEK_UM_AVISO 0x0FC5
