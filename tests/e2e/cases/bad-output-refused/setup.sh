# An earlier record, which must stay whole when the log is given as OutFile.
printf 'An earlier record\n' > Quorvander.LOG
