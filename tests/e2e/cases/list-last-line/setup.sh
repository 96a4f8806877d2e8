# The list of the variant (a printf format).
printf "$LIST" > list
