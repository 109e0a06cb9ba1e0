// The character classes of the string unit, for the units that extend it.
#ifndef CV_STRING_P_H
#define CV_STRING_P_H

// Lower-cases the ISO 8859-1 upper-case letters (A-Z, 0xC0-0xD6, 0xD8-0xDE).
unsigned char _cv_tolower(unsigned char c);

#endif
