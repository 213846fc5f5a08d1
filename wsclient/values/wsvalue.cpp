// placeholder until the value layer lands
