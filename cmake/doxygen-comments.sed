# Input filter of the API reference: the headers' own "//" comment lines become
# documentation comments, with the characters that documentation comments give a meaning
# to (\ @ < > & # % $) escaped, so that they print as written.
/^[[:space:]]*\/\/\([^/]\|$\)/{
  s/\\/\\\\/g
  s/@/\\@/g
  s/</\\</g
  s/>/\\>/g
  s/&/\\\&/g
  s/#/\\#/g
  s/%/\\%/g
  s/\$/\\$/g
  s/^\([[:space:]]*\)\/\//\1\/\/\//
}
