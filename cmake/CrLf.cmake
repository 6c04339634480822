# Copies a text file with CR LF line ends, for Notepad on Windows.
#   cmake -DIN=README.md -DOUT=README.txt -P CrLf.cmake
file(READ ${IN} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT}.new "${text}")
file(RENAME ${OUT}.new ${OUT})
