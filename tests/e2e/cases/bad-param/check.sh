tr -d "\r" < Quorvander.LOG | grep -qx "Used value for third parameter in KB: $KB"
