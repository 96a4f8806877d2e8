ln -s /dev/full Quorvander.LOG
