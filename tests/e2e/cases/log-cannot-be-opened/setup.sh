mkdir Quorvander.LOG
